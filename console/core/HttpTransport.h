#pragma once
#include <chrono>
#include <cstddef>
#include <limits>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

// One HTTP/1.1 POST as the transport sends it.
struct HttpRequest {
    std::string host; // the literal address to connect to
    int port = 80;
    std::string path;
    std::string body;
    std::string contentType;
    HttpHeaders headers; // further fields, sent as given (Authorization, SOAPAction)
    int timeoutSeconds = 30; // for connecting, reading and writing, each
    // An answer whose body would pass this is refused as it comes: what
    // came is dropped and the exchange fails as TooLarge.
    std::size_t answerLimit = std::numeric_limits<std::size_t>::max();
};

// How one HTTP exchange ended, before anyone words it.
struct HttpOutcome {
    enum class Error { None, Connection, ConnectionTimeout, Read, Write, Cancelled, TooLarge, Other };
    Error error = Error::None;
    std::string errorText; // the HTTP library's own name of the error
    int status = 0;
    HttpHeaders headers; // of the answer, as the server wrote them
    std::string body;

    // The value of the first header field of that name, compared without
    // regard to case; nothing when the answer has none.
    std::optional<std::string> header(std::string_view name) const;
    // The values of every header field of that name, in order (a 401 may
    // carry several WWW-Authenticate fields).
    std::vector<std::string> headerValues(std::string_view name) const;
};

// Lets another thread end an exchange under way: its connection is shut
// down, so a connect, a send or a wait for the answer ends at once and the
// exchange fails as cancelled. Once cancelled, every later exchange given
// this token fails the same way before it starts.
class HttpCancel {
public:
    HttpCancel() = default;
    ~HttpCancel();
    HttpCancel(const HttpCancel&) = delete;
    HttpCancel& operator=(const HttpCancel&) = delete;

    void cancel();
    bool cancelled() const;

    // For the transport: the socket of the exchange starting now, watched
    // until release(). Shut down at once when already cancelled.
    void watch(int socket);
    void release();

private:
    mutable std::mutex guard_;
    bool cancelled_ = false;
    // A duplicate of the exchange's socket: shutting it down ends the
    // exchange, and its number cannot be taken by another file meanwhile.
    int socket_ = -1;
};

// A socket watched by a cancel (when there is one) for the time of a scope.
class CancelWatch {
public:
    CancelWatch(HttpCancel* cancel, int socket) : cancel_(cancel)
    {
        if (cancel_)
            cancel_->watch(socket);
    }
    ~CancelWatch()
    {
        if (cancel_)
            cancel_->release();
    }
    CancelWatch(const CancelWatch&) = delete;
    CancelWatch& operator=(const CancelWatch&) = delete;

private:
    HttpCancel* cancel_;
};

// Why an exchange brought no HTTP answer, in words for a failure, and what
// kind of trouble it was.
struct HttpTrouble {
    enum class Kind { Unreachable, TimedOut, Broken, Cancelled, TooLarge };
    Kind kind;
    std::string text;
};

// The trouble of an exchange that took `spent` with `timeoutSeconds` for
// each step; nothing when an answer came. The HTTP library reports a read
// time-out and a dropped connection alike: the time spent tells them apart.
std::optional<HttpTrouble> troubleOf(const HttpOutcome& outcome, int timeoutSeconds,
                                     std::chrono::steady_clock::duration spent);

// One HTTP/1.1 POST to the literal address given, with TCP_NODELAY and the
// request's time-outs; the connection closes after the answer. Kept in the
// module "orvane_http" (cpp-httplib and what it links), whose entry point
// orvaneHttpTransport returns the one instance. Safe to use from several
// threads at once.
class HttpTransport {
public:
    virtual ~HttpTransport() = default;
    // `cancel`, when given, lets another thread end the exchange.
    virtual HttpOutcome post(const HttpRequest& request, HttpCancel* cancel = nullptr) = 0;

    // The instance in the module, loaded at the first call.
    static HttpTransport& instance();
};

using HttpTransportEntry = HttpTransport&();

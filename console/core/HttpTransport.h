#pragma once
#include <chrono>
#include <optional>
#include <string>

// How one HTTP exchange ended, before anyone words it.
struct HttpOutcome {
    enum class Error { None, Connection, ConnectionTimeout, Read, Write, Other };
    Error error = Error::None;
    std::string errorText; // the HTTP library's own name of the error
    int status = 0;
    std::string body;
};

// Why an exchange brought no HTTP answer, in words for a failure, and what
// kind of trouble it was.
struct HttpTrouble {
    enum class Kind { Unreachable, TimedOut, Broken };
    Kind kind;
    std::string text;
};

// The trouble of an exchange that took `spent` with `timeoutSeconds` for
// each step; nothing when an answer came. The HTTP library reports a read
// time-out and a dropped connection alike: the time spent tells them apart.
std::optional<HttpTrouble> troubleOf(const HttpOutcome& outcome, int timeoutSeconds,
                                     std::chrono::steady_clock::duration spent);

// One HTTP/1.1 POST to the literal address given, with TCP_NODELAY and the
// time-outs given for connecting, reading and writing; the connection closes
// after the answer. Kept in the module "orvane_http" (cpp-httplib and what it
// links), whose entry point orvaneHttpTransport returns the one instance.
class HttpTransport {
public:
    virtual ~HttpTransport() = default;
    virtual HttpOutcome post(const std::string& host, int port, const std::string& path, const std::string& body,
                             const std::string& contentType, int timeoutSeconds) = 0;

    // The instance in the module, loaded at the first call.
    static HttpTransport& instance();
};

using HttpTransportEntry = HttpTransport&();

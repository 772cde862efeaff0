/*
 * Finds the transport in its module, carries out cancellation and words failed exchanges. cancel
 * and watch take the same mutex, so the order in which they run does not matter: cancel shuts down
 * the socket already watched, and watch shuts down one that arrives after the cancel. Once an
 * exchange has ended, troubleOf turns its outcome into a kind and a text.
 */
#include "HttpTransport.h"

#include "AsciiCase.h"
#include "LoadedModule.h"

#include <sys/socket.h>
#include <unistd.h>

HttpTransport& HttpTransport::instance()
{
    // Resolved once, at the first call. When loading throws, the static stays uninitialized and
    // the next call tries again.
    static HttpTransportEntry* const entry =
        LoadedModule::named("orvane_http").entry<HttpTransportEntry>("orvaneHttpTransport");
    return entry();
}

std::optional<std::string> HttpOutcome::header(std::string_view name) const
{
    for (const auto& [field, value] : headers)
        if (ascii::sameIgnoringCase(field, name))
            return value;
    return std::nullopt;
}

std::vector<std::string> HttpOutcome::headerValues(std::string_view name) const
{
    std::vector<std::string> values;
    for (const auto& [field, value] : headers)
        if (ascii::sameIgnoringCase(field, name))
            values.push_back(value);
    return values;
}

HttpCancel::~HttpCancel()
{
    release();
}

// shutdown acts on the connection, not on one descriptor, so going through the duplicate also
// wakes a thread blocked on the transport's own socket.
void HttpCancel::cancel()
{
    const std::lock_guard lock(guard_);
    cancelled_ = true;
    if (socket_ >= 0)
        ::shutdown(socket_, SHUT_RDWR);
}

bool HttpCancel::cancelled() const
{
    const std::lock_guard lock(guard_);
    return cancelled_;
}

void HttpCancel::watch(int socket)
{
    const std::lock_guard lock(guard_);
    if (socket_ >= 0)
        ::close(socket_);
    socket_ = ::dup(socket);
    if (cancelled_)
        ::shutdown(socket, SHUT_RDWR);
}

// Closes the duplicate only; the transport's own socket stays open. The -1 makes a second release,
// or the destructor after one, do nothing.
void HttpCancel::release()
{
    const std::lock_guard lock(guard_);
    if (socket_ >= 0)
        ::close(socket_);
    socket_ = -1;
}

std::optional<HttpTrouble> troubleOf(const HttpOutcome& outcome, int timeoutSeconds,
                                     std::chrono::steady_clock::duration spent)
{
    using Kind = HttpTrouble::Kind;
    const std::string limit = std::to_string(timeoutSeconds) + " s (timed out)";
    const HttpTrouble waited{Kind::TimedOut, "no answer within " + limit};
    // With 30 s allowed, a Read error after 31 s becomes TimedOut and one after 2 s Broken; a
    // Connection error divides the same way into TimedOut and Unreachable.
    const bool timeSpent = spent >= std::chrono::seconds(timeoutSeconds);
    switch (outcome.error) {
    case HttpOutcome::Error::None: return std::nullopt;
    case HttpOutcome::Error::Connection:
        if (timeSpent)
            return waited;
        return HttpTrouble{Kind::Unreachable, "cannot connect (connection refused or host unreachable)"};
    case HttpOutcome::Error::ConnectionTimeout: return HttpTrouble{Kind::TimedOut, "cannot connect within " + limit};
    case HttpOutcome::Error::Read:
        if (timeSpent)
            return waited;
        return HttpTrouble{Kind::Broken, "broken answer (the connection closed before a whole HTTP answer)"};
    case HttpOutcome::Error::Write:
        return HttpTrouble{Kind::Unreachable, "the connection broke while sending the request"};
    case HttpOutcome::Error::Cancelled: return HttpTrouble{Kind::Cancelled, "cancelled"};
    case HttpOutcome::Error::TooLarge:
        return HttpTrouble{Kind::TooLarge, "the answer is too large (" + outcome.errorText + "): refused as it came"};
    case HttpOutcome::Error::Other: break;
    }
    return HttpTrouble{Kind::Broken, "broken answer (" + outcome.errorText + ")"};
}

#include "RequestClient.h"

#include "Failure.h"
#include "HttpTransport.h"

#include <chrono>

namespace {

std::string failureText(const std::string& host, std::int32_t port, const std::string& cause)
{
    return "Request to the job server at " + host + ":" + std::to_string(port) + " failed: " + cause;
}

} // namespace

RequestClient::RequestClient(int timeoutSeconds) : timeoutSeconds_(timeoutSeconds) {}

std::string RequestClient::SendRequest(const std::string& host, std::int32_t port, const std::string& request)
{
    if (port < 1 || port > 65535)
        throw Failure(failureText(host, port, "the port lies outside 1 to 65535"));

    const auto started = std::chrono::steady_clock::now();
    const HttpOutcome outcome =
        HttpTransport::instance().post(host, port, "/", request, "text/xml; charset=utf-8", timeoutSeconds_);
    // The library reports a read time-out and a dropped connection alike;
    // the time spent tells them apart.
    const bool timeSpent = std::chrono::steady_clock::now() - started >= std::chrono::seconds(timeoutSeconds_);
    const std::string waited = "no answer within " + std::to_string(timeoutSeconds_) + " s (timed out)";

    using Error = HttpOutcome::Error;
    switch (outcome.error) {
    case Error::None:
        break;
    case Error::Connection:
        throw Failure(failureText(host, port,
                                  timeSpent ? waited : "cannot connect (connection refused or host unreachable)"));
    case Error::ConnectionTimeout:
        throw Failure(
            failureText(host, port, "cannot connect within " + std::to_string(timeoutSeconds_) + " s (timed out)"));
    case Error::Read:
        throw Failure(failureText(host, port, timeSpent ? waited : "broken answer (no valid HTTP reply)"));
    case Error::Write:
        throw Failure(failureText(host, port, "the connection broke while sending the request"));
    case Error::Other:
        throw Failure(failureText(host, port, "broken answer (" + outcome.errorText + ")"));
    }
    if (outcome.status < 200 || outcome.status > 299)
        throw Failure(failureText(host, port, "HTTP status " + std::to_string(outcome.status)));
    return outcome.body;
}

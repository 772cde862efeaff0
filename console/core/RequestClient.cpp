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
        HttpTransport::instance().post({host, port, "/", request, "text/xml; charset=utf-8", {}, timeoutSeconds_});
    if (const auto trouble = troubleOf(outcome, timeoutSeconds_, std::chrono::steady_clock::now() - started))
        throw Failure(failureText(host, port, trouble->text));
    if (outcome.status < 200 || outcome.status > 299)
        throw Failure(failureText(host, port, "HTTP status " + std::to_string(outcome.status)));
    return outcome.body;
}

#include "RequestClient.h"

#include "Failure.h"

#include <httplib.h>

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

    httplib::Client client(host, port);
    client.set_tcp_nodelay(true);
    client.set_keep_alive(false);
    client.set_connection_timeout(timeoutSeconds_);
    client.set_read_timeout(timeoutSeconds_);
    client.set_write_timeout(timeoutSeconds_);

    const auto started = std::chrono::steady_clock::now();
    const httplib::Result result = client.Post("/", request, "text/xml; charset=utf-8");
    // The library reports a read time-out and a dropped connection alike;
    // the time spent tells them apart.
    const bool timeSpent = std::chrono::steady_clock::now() - started >= std::chrono::seconds(timeoutSeconds_);
    const std::string waited = "no answer within " + std::to_string(timeoutSeconds_) + " s (timed out)";

    if (!result) {
        switch (result.error()) {
        case httplib::Error::Connection:
            throw Failure(failureText(host, port, timeSpent ? waited : "cannot connect (connection refused or host unreachable)"));
        case httplib::Error::ConnectionTimeout:
            throw Failure(failureText(host, port, "cannot connect within " + std::to_string(timeoutSeconds_) + " s (timed out)"));
        case httplib::Error::Read:
            throw Failure(failureText(host, port, timeSpent ? waited : "broken answer (no valid HTTP reply)"));
        case httplib::Error::Write:
            throw Failure(failureText(host, port, "the connection broke while sending the request"));
        default:
            throw Failure(failureText(host, port, "broken answer (" + httplib::to_string(result.error()) + ")"));
        }
    }
    if (result->status < 200 || result->status > 299)
        throw Failure(failureText(host, port, "HTTP status " + std::to_string(result->status)));
    return result->body;
}

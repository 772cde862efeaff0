// The module "orvane_http": HTTP with cpp-httplib, loaded at the first request
// so that the library and its TLS and compression libraries cost the
// console's start nothing.
#include "HttpTransport.h"

#include <httplib.h>

#include <csignal>

namespace {

class HttplibTransport : public HttpTransport {
public:
    // A request cancelled from another thread has its socket shut down; the
    // library's next write to it would raise SIGPIPE, which ends the process.
    // Ignored, the write fails with EPIPE and the request ends as cancelled.
    HttplibTransport() { std::signal(SIGPIPE, SIG_IGN); }

    HttpOutcome post(const HttpRequest& request, HttpCancel* cancel) override
    {
        HttpOutcome outcome;
        if (cancel && cancel->cancelled()) {
            outcome.error = HttpOutcome::Error::Cancelled;
            return outcome;
        }
        httplib::Client client(request.host, request.port);
        client.set_tcp_nodelay(true);
        client.set_keep_alive(false);
        client.set_connection_timeout(request.timeoutSeconds);
        client.set_read_timeout(request.timeoutSeconds);
        client.set_write_timeout(request.timeoutSeconds);
        if (cancel)
            client.set_socket_options([cancel](socket_t socket) {
                httplib::default_socket_options(socket);
                cancel->watch(socket);
            });
        httplib::Headers headers;
        for (const auto& [name, value] : request.headers)
            headers.emplace(name, value);
        const httplib::Result result = client.Post(request.path, headers, request.body, request.contentType);
        if (cancel)
            cancel->release();
        if (!result) {
            outcome.error = cancel && cancel->cancelled() ? HttpOutcome::Error::Cancelled : errorOf(result.error());
            outcome.errorText = httplib::to_string(result.error());
            return outcome;
        }
        outcome.status = result->status;
        outcome.headers.assign(result->headers.begin(), result->headers.end());
        outcome.body = result->body;
        return outcome;
    }

private:
    static HttpOutcome::Error errorOf(httplib::Error error)
    {
        switch (error) {
        case httplib::Error::Connection: return HttpOutcome::Error::Connection;
        case httplib::Error::ConnectionTimeout: return HttpOutcome::Error::ConnectionTimeout;
        case httplib::Error::Read: return HttpOutcome::Error::Read;
        case httplib::Error::Write: return HttpOutcome::Error::Write;
        default: return HttpOutcome::Error::Other;
        }
    }
};

} // namespace

extern "C" HttpTransport& orvaneHttpTransport()
{
    static HttplibTransport transport;
    return transport;
}

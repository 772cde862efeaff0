// The module "orvane_http": HTTP with cpp-httplib, loaded at the first request
// so that the library and its TLS and compression libraries cost the
// console's start nothing.
#include "HttpTransport.h"

#include <httplib.h>

namespace {

class HttplibTransport : public HttpTransport {
public:
    HttpOutcome post(const std::string& host, int port, const std::string& path, const std::string& body,
                     const std::string& contentType, int timeoutSeconds) override
    {
        httplib::Client client(host, port);
        client.set_tcp_nodelay(true);
        client.set_keep_alive(false);
        client.set_connection_timeout(timeoutSeconds);
        client.set_read_timeout(timeoutSeconds);
        client.set_write_timeout(timeoutSeconds);
        const httplib::Result result = client.Post(path, body, contentType);
        HttpOutcome outcome;
        if (!result) {
            outcome.error = errorOf(result.error());
            outcome.errorText = httplib::to_string(result.error());
            return outcome;
        }
        outcome.status = result->status;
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

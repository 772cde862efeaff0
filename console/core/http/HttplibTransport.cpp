// The module "orvane_http": HTTP with cpp-httplib, loaded at the first request
// so that the library and its TLS and compression libraries cost the
// console's start nothing.
#include "HttpTransport.h"

#include <httplib.h>

#include <pthread.h>
#include <signal.h>

#include <cstdint>
#include <ctime>

namespace {

// Holds SIGPIPE back on this thread while the library writes, and drops one
// raised meanwhile: a request cancelled from another thread has its socket
// shut down, and the library's next write to it would end the process
// (it writes without MSG_NOSIGNAL). The write fails with EPIPE instead and
// the request ends as cancelled; how the program handles the signal is its
// own, set in its main.
class QuietPipes {
public:
    QuietPipes()
    {
        sigemptyset(&pipe_);
        sigaddset(&pipe_, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe_, &before_);
        sigset_t pending;
        sigpending(&pending);
        waiting_ = sigismember(&pending, SIGPIPE) == 1; // not ours to drop
    }
    ~QuietPipes()
    {
        sigset_t pending;
        sigpending(&pending);
        const timespec now{};
        if (!waiting_ && sigismember(&pending, SIGPIPE) == 1)
            sigtimedwait(&pipe_, nullptr, &now);
        pthread_sigmask(SIG_SETMASK, &before_, nullptr);
    }
    QuietPipes(const QuietPipes&) = delete;
    QuietPipes& operator=(const QuietPipes&) = delete;

private:
    sigset_t pipe_;
    sigset_t before_;
    bool waiting_ = false;
};

class HttplibTransport : public HttpTransport {
public:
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
        httplib::Request post;
        post.method = "POST";
        post.path = request.path;
        for (const auto& [name, value] : request.headers)
            post.headers.emplace(name, value);
        post.headers.emplace("Content-Type", request.contentType);
        post.body = request.body;
        // The body is taken as it comes, so an answer past the limit is
        // refused before it fills the console: at its Content-Length, or at
        // the byte that passes the limit.
        bool tooLarge = false;
        post.response_handler = [&](const httplib::Response& answer) {
            const std::string length = answer.get_header_value("Content-Length");
            tooLarge = !length.empty() && length.find_first_not_of("0123456789") == std::string::npos
                && (length.size() > 19 || std::stoull(length) > request.answerLimit);
            return !tooLarge;
        };
        post.content_receiver = [&](const char* data, std::size_t size, std::uint64_t, std::uint64_t) {
            tooLarge = size > request.answerLimit - outcome.body.size();
            if (tooLarge)
                return false;
            outcome.body.append(data, size);
            return true;
        };
        httplib::Response answer;
        httplib::Error error = httplib::Error::Success;
        bool answered = false;
        {
            const QuietPipes quiet;
            answered = client.send(post, answer, error);
        }
        if (cancel)
            cancel->release();
        if (!answered) {
            outcome.body.clear();
            outcome.body.shrink_to_fit();
            outcome.errorText = httplib::to_string(error);
            if (cancel && cancel->cancelled()) {
                outcome.error = HttpOutcome::Error::Cancelled;
            } else if (tooLarge) {
                outcome.error = HttpOutcome::Error::TooLarge;
                outcome.errorText = limitText(request.answerLimit);
            } else {
                outcome.error = errorOf(error);
            }
            return outcome;
        }
        outcome.status = answer.status;
        outcome.headers.assign(answer.headers.begin(), answer.headers.end());
        return outcome;
    }

private:
    // "over 4194304 bytes"
    static std::string limitText(std::size_t limit) { return "over " + std::to_string(limit) + " bytes"; }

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

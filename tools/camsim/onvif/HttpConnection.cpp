/*
 * Runs one client socket as a state machine driven by two main loop sources, a socket watch and a
 * single timer. Bytes go from receive into in_, serveOne cuts one request off the front and passes
 * it to the handler, and the reply comes back through answer into out_, which flush sends as the
 * socket allows. Once out_ is empty, flush either returns to Reading for the next request or
 * lingers before the close. Closing can drop the last owner, so the loop callbacks hold a shared
 * pointer to the object while they work.
 */
#include "HttpConnection.h"

#include "HttpConnectionSet.h"
#include "HttpRequestReader.h"

#include <poll.h>
#include <sys/socket.h>

namespace {

// "127.0.0.1", or an IPv6 address in brackets, and the port of a socket address.
std::pair<std::string, int> hostAndPort(GSocketAddress* address)
{
    // A missing or non-IP address gives an empty host and port 0, so callers need no error path.
    if (!address || !G_IS_INET_SOCKET_ADDRESS(address))
        return {"", 0};
    GInetSocketAddress* inet = G_INET_SOCKET_ADDRESS(address);
    gchar* text = g_inet_address_to_string(g_inet_socket_address_get_address(inet));
    std::string host = text;
    g_free(text);
    // Only IPv6 text contains a colon: "::1" becomes "[::1]", ready to stand before ":port".
    if (host.find(':') != std::string::npos)
        host = "[" + host + "]";
    return {host, g_inet_socket_address_get_port(inet)};
}

std::pair<std::string, int> endOf(GSocket* socket, bool local)
{
    GSocketAddress* address =
        local ? g_socket_get_local_address(socket, nullptr) : g_socket_get_remote_address(socket, nullptr);
    auto found = hostAndPort(address);
    if (address)
        g_object_unref(address);
    return found;
}

constexpr std::size_t ReadChunk = 16 * 1024;

} // namespace

const char* httpReason(int status)
{
    switch (status) {
    case 100: return "Continue";
    case 200: return "OK";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 408: return "Request Timeout";
    case 411: return "Length Required";
    case 413: return "Request Entity Too Large";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    case 505: return "HTTP Version Not Supported";
    // Other codes borrow the reason of their class: 204 gives "OK", 422 "Bad Request" and 502
    // "Internal Server Error".
    default: return status < 300 ? "OK" : status < 500 ? "Bad Request" : "Internal Server Error";
    }
}

// Takes over the caller's reference to the socket: none is added here, and the destructor gives
// one up.
HttpConnection::HttpConnection(GSocket* socket, HttpConnectionSet& set, Handler handler, Dater date,
                               std::size_t maximumBody, HttpTimeouts timeouts)
    : socket_(socket), set_(set), handler_(std::move(handler)), date_(std::move(date)), maximumBody_(maximumBody),
      timeouts_(timeouts)
{
    g_socket_set_blocking(socket_, FALSE);
    client_ = endOf(socket_, false).first;
    std::tie(localHost_, localPort_) = endOf(socket_, true);
    // Takes the brackets off again, so client_ is the bare address: "[::1]" has 5 characters, and
    // the 3 from index 1 are kept.
    if (client_.size() > 2 && client_.front() == '[')
        client_ = client_.substr(1, client_.size() - 2);
}

HttpConnection::~HttpConnection()
{
    release();
    g_object_unref(socket_);
}

void HttpConnection::start()
{
    watch(G_IO_IN);
    arm(timeouts_.idle);
}

void HttpConnection::close()
{
    if (closed_)
        return;
    // Runs before the set lets go, so closed_ is already true and both sources are gone if the
    // object ends in remove.
    release();
    set_.remove(this); // may end this object; nothing follows
}

// Can run twice, from close and then from the destructor: the source pointers are nulled, and
// closing a closed GSocket does nothing. Destroying a source detaches it from the loop, so no
// callback can arrive with a stale pointer; the unref drops the reference held here.
void HttpConnection::release()
{
    closed_ = true;
    if (watch_) {
        g_source_destroy(watch_);
        g_source_unref(watch_);
        watch_ = nullptr;
    }
    if (timer_) {
        g_source_destroy(timer_);
        g_source_unref(timer_);
        timer_ = nullptr;
    }
    g_socket_close(socket_, nullptr);
}

bool HttpConnection::peerClosed() const
{
    if (closed_)
        return true;
    // Told even with bytes of an unfinished request still unread.
    pollfd state{g_socket_get_fd(socket_), POLLRDHUP, 0};
    // The zero timeout makes poll return at once, so asking does not stall the main loop.
    return poll(&state, 1, 0) == 1 && (state.revents & (POLLRDHUP | POLLHUP | POLLERR));
}

// A source's condition is fixed when it is created, so a change means a new source; asking for the
// condition already watched costs nothing.
void HttpConnection::watch(GIOCondition condition)
{
    if (closed_ || (watch_ && watching_ == condition))
        return;
    if (watch_) {
        g_source_destroy(watch_);
        g_source_unref(watch_);
    }
    watching_ = condition;
    watch_ = g_socket_create_source(socket_, condition, nullptr);
    g_source_set_callback(watch_, G_SOURCE_FUNC(ready), this, nullptr);
    g_source_attach(watch_, nullptr);
}

// Replaces the running limit, counting from now. Zero or less just cancels it, as serveOne does
// while the camera prepares its answer.
void HttpConnection::arm(std::chrono::milliseconds after)
{
    if (timer_) {
        g_source_destroy(timer_);
        g_source_unref(timer_);
        timer_ = nullptr;
    }
    if (after.count() <= 0 || closed_)
        return;
    timer_ = g_timeout_source_new(static_cast<guint>(after.count()));
    g_source_set_callback(timer_, timedOut, this, nullptr);
    g_source_attach(timer_, nullptr);
}

gboolean HttpConnection::timedOut(gpointer data)
{
    // close takes the connection out of its set, which may hold the last other reference; this one
    // keeps the object alive until the return.
    const auto self = static_cast<HttpConnection*>(data)->shared_from_this();
    self->close();
    return G_SOURCE_REMOVE;
}

gboolean HttpConnection::ready(GSocket*, GIOCondition condition, gpointer data)
{
    const auto self = static_cast<HttpConnection*>(data)->shared_from_this();
    // Writes go first, since finishing an answer may free the connection for the next request.
    // flush may also close, hence the check of closed_ before reading.
    if (condition & G_IO_OUT)
        self->flush();
    if (!self->closed_ && (condition & (G_IO_IN | G_IO_HUP | G_IO_ERR)))
        self->receive();
    return G_SOURCE_CONTINUE;
}

void HttpConnection::receive()
{
    char chunk[ReadChunk];
    GError* error = nullptr;
    // One chunk is read per wake-up; if more is waiting, the watch fires again, so a busy client
    // does not hold the loop.
    const gssize size = g_socket_receive(socket_, chunk, sizeof chunk, nullptr, &error);
    if (size < 0 && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_WOULD_BLOCK)) {
        g_error_free(error);
        return;
    }
    g_clear_error(&error);
    if (size <= 0)
        return close(); // the client went (or broke the connection)
    if (phase_ == Phase::Lingering)
        return; // what follows a closing answer is read and dropped
    in_.append(chunk, static_cast<std::size_t>(size));
    // A client piling up requests while one is answered is cut off there:
    // one request in waiting is all the bound allows.
    if (in_.size() > MaximumHttpHeadBytes + maximumBody_)
        return close();
    if (phase_ == Phase::Reading)
        serveNext();
}

void HttpConnection::serveNext()
{
    // An answer given at once ends in serveNext again, for the next request
    // already here: served by this loop, not by recursion as deep as a
    // client's pipelined requests.
    if (serving_) {
        again_ = true;
        return;
    }
    serving_ = true;
    // Goes round again only if an answer was finished inside serveOne. When the handler puts its
    // answer off, the phase stays Answering and the loop ends; the later flush calls serveNext
    // afresh.
    do {
        again_ = false;
        serveOne();
    } while (again_ && !closed_ && phase_ == Phase::Reading);
    serving_ = false;
}

void HttpConnection::serveOne()
{
    if (in_.empty()) {
        requestStarted_ = false;
        return arm(timeouts_.idle);
    }
    // The limit is set once per request, so a client sending a byte at a time does not extend it.
    if (!requestStarted_) {
        // From a request's first byte it has this long to come whole.
        requestStarted_ = true;
        arm(timeouts_.halfRequest);
    }
    HttpRequestRead read = readHttpRequest(in_, maximumBody_);
    if (read.state == HttpRequestRead::State::Incomplete) {
        if (read.expectsContinue && !continueSent_) {
            continueSent_ = true;
            write("HTTP/1.1 100 Continue\r\n\r\n");
        }
        return;
    }
    if (read.state == HttpRequestRead::State::Refused) {
        // Where a refused request ends is unknown, so nothing after it can be read as a new one:
        // the input is dropped and the connection closes after the answer.
        in_.clear();
        closeAfterAnswer_ = true;
        head_ = false;
        phase_ = Phase::Answering;
        return answer(serial_, {read.status, "text/plain; charset=utf-8", std::string(httpReason(read.status)) + "\n", {}});
    }
    in_.erase(0, read.consumed);
    continueSent_ = false;
    requestStarted_ = false;
    closeAfterAnswer_ = !read.keepAlive;
    phase_ = Phase::Answering;
    // The phase, serial and head_ must all be set before the handler is called, because it may
    // reply before it returns.
    arm({}); // the camera answers in its own time: a long poll has a limit of its own
    HttpRequest request = std::move(read.request);
    request.localHost = localHost_;
    request.localPort = localPort_;
    request.client = client_;
    const std::uint64_t serial = ++serial_;
    head_ = read.head;
    // A reply kept for a long poll must not keep a closed connection alive, so it holds a weak
    // pointer and does nothing once the object is gone.
    std::weak_ptr<HttpConnection> weak = weak_from_this();
    handler_(std::move(request), [weak, serial](HttpAnswer given) {
        if (const auto self = weak.lock())
            self->answer(serial, std::move(given));
    });
}

void HttpConnection::answer(std::uint64_t serial, HttpAnswer given)
{
    if (closed_ || serial != serial_ || phase_ != Phase::Answering)
        return;
    std::string text = "HTTP/1.1 " + std::to_string(given.status) + " " + httpReason(given.status) + "\r\n";
    text += "Server: camsim\r\nDate: " + date_() + "\r\n";
    if (!given.contentType.empty())
        text += "Content-Type: " + given.contentType + "\r\n";
    // States the body's full size even for HEAD, where the body itself is left out below.
    text += "Content-Length: " + std::to_string(given.body.size()) + "\r\n";
    for (const auto& [name, value] : given.headers)
        text += name + ": " + value + "\r\n";
    if (closeAfterAnswer_)
        text += "Connection: close\r\n";
    text += "\r\n";
    if (!head_)
        text += given.body;
    // Phase and timer come before write: flush may send everything at once and move on, setting a
    // new phase and limit that would otherwise be overwritten here.
    phase_ = Phase::Writing;
    arm(timeouts_.idle); // an answer the client does not take
    write(std::move(text));
}

// Appends rather than replaces, so an answer follows a "100 Continue" that is still partly unsent.
void HttpConnection::write(std::string text)
{
    out_ += text;
    flush();
}

void HttpConnection::flush()
{
    while (!out_.empty()) {
        GError* error = nullptr;
        const gssize sent = g_socket_send_with_blocking(socket_, out_.data(), out_.size(), FALSE, nullptr, &error);
        if (sent < 0 && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_WOULD_BLOCK)) {
            g_error_free(error);
            // Waits for room while still reading, so a client that leaves is noticed; ready calls
            // flush again for the rest.
            return watch(GIOCondition(G_IO_IN | G_IO_OUT));
        }
        g_clear_error(&error);
        if (sent <= 0)
            return close();
        out_.erase(0, static_cast<std::size_t>(sent));
    }
    // Stops watching for room to write: an idle socket is nearly always writable, and the callback
    // would fire without pause.
    watch(G_IO_IN);
    if (phase_ != Phase::Writing)
        return; // an interim "100 Continue"
    if (closeAfterAnswer_) {
        // Closed once the client has read the answer: what it still sends
        // is read and dropped for a moment, so the close does not reset
        // the answer away.
        phase_ = Phase::Lingering;
        // Shuts down the sending side alone, so the client sees the end of the answer while its
        // own bytes can still be read.
        g_socket_shutdown(socket_, FALSE, TRUE, nullptr);
        return arm(timeouts_.linger);
    }
    phase_ = Phase::Reading;
    serveNext();
}

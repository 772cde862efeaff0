/*
 * Accepts HTTP connections for several cameras on the GLib main loop and passes their requests to
 * the matching endpoint. listen() creates one Listener per port; its watch calls acceptable(),
 * which wraps each accepted socket in an HttpConnection that calls back into serve() and date().
 * With a delay set, serve() parks the request on a timer instead of answering at once. Callbacks
 * hold plain references to the server and the endpoints, so endpoints must outlive the server, and
 * its destructor removes timers and watches itself.
 */
#include "OnvifHttpServer.h"

#include "OnvifEndpoint.h"

#include <cstdio>
#include <memory>
#include <stdexcept>

namespace {

template <typename T>
struct GObjectUnref {
    void operator()(T* object) const { g_object_unref(object); }
};
// Releases a GObject reference on every way out, including the exceptions thrown in listen().
template <typename T>
using Owned = std::unique_ptr<T, GObjectUnref<T>>;

// Connections taken from the backlog in one go, so one busy camera does
// not starve the others.
constexpr int AcceptsPerTurn = 64;
// A pause in accepting after an error such as running out of descriptors,
// which would otherwise leave the socket ready and the loop spinning.
constexpr guint AcceptPauseMs = 100;

} // namespace

// One camera's listening socket and its connections.
struct OnvifHttpServer::Listener {
    OnvifHttpServer& server;
    OnvifEndpoint& endpoint;
    GSocket* socket;
    HttpConnectionSet connections;
    // Holds its own reference besides that of the main loop. While accepting is paused this is
    // null and pause holds the timer's id.
    GSource* watch = nullptr;
    guint pause = 0;

    // Takes over the reference to the socket. The watch is given this object's address, so a
    // Listener must not move; the server keeps each behind a unique_ptr.
    Listener(OnvifHttpServer& server, OnvifEndpoint& endpoint, GSocket* socket)
        : server(server), endpoint(endpoint), socket(socket)
    {
        listen();
    }
    ~Listener()
    {
        // Watch and timer go first, since both would call back into this object.
        stopWatching();
        if (pause)
            g_source_remove(pause);
        connections.closeAll();
        g_socket_close(socket, nullptr);
        g_object_unref(socket);
    }
    void listen()
    {
        watch = g_socket_create_source(socket, G_IO_IN, nullptr);
        g_source_set_callback(watch, G_SOURCE_FUNC(acceptable), this, nullptr);
        g_source_attach(watch, nullptr);
    }
    void stopWatching()
    {
        if (watch) {
            // Destroying takes the source out of the main loop; the unref gives back the reference
            // from its creation. Both are needed, as listen() makes a new source after a pause.
            g_source_destroy(watch);
            g_source_unref(watch);
            watch = nullptr;
        }
    }
};

OnvifHttpServer::OnvifHttpServer(int delayMs, CamsimClock clock, HttpTimeouts timeouts)
    : delayMs_(delayMs), clock_(clock), timeouts_(timeouts)
{
}

OnvifHttpServer::~OnvifHttpServer()
{
    // Iterates over a copy because removing a timer runs its destroy callback, which erases the id
    // from delayed_. The held requests are dropped without an answer.
    for (const guint timer : std::set<guint>(delayed_))
        g_source_remove(timer);
    listeners_.clear();
}

// Returns the port actually bound, which is also the key for connections(). With port 0 the system
// picks one, so the caller must use the returned value. Throws std::runtime_error when any step
// fails, and nothing is registered then.
int OnvifHttpServer::listen(OnvifEndpoint& endpoint, const std::string& address, int port)
{
    // Does not return, so the code after each check can rely on its result. The message is copied
    // before the error that owns it is freed.
    const auto fail = [&](GError* error) {
        const std::string reason = error ? error->message : "unknown cause";
        if (error)
            g_error_free(error);
        throw std::runtime_error("cannot listen on " + address + ":" + std::to_string(port) + ": " + reason);
    };
    const Owned<GInetAddress> inet(g_inet_address_new_from_string(address.c_str()));
    if (!inet)
        fail(nullptr);
    GError* error = nullptr;
    Owned<GSocket> socket(
        g_socket_new(g_inet_address_get_family(inet.get()), G_SOCKET_TYPE_STREAM, G_SOCKET_PROTOCOL_TCP, &error));
    if (!socket)
        fail(error);
    const Owned<GSocketAddress> wanted(g_inet_socket_address_new(inet.get(), static_cast<guint16>(port)));
    // Has to precede g_socket_listen, which applies the backlog.
    g_socket_set_listen_backlog(socket.get(), 128);
    // TRUE allows the address to be reused, so a restart need not wait for old connections to time
    // out.
    if (!g_socket_bind(socket.get(), wanted.get(), TRUE, &error) || !g_socket_listen(socket.get(), &error))
        fail(error);
    // acceptable() accepts until the backlog is empty; on a blocking socket its last call would
    // halt the main loop.
    g_socket_set_blocking(socket.get(), FALSE);
    const Owned<GSocketAddress> bound(g_socket_get_local_address(socket.get(), &error));
    if (!bound)
        fail(error);
    const int boundPort = g_inet_socket_address_get_port(G_INET_SOCKET_ADDRESS(bound.get()));
    // The Listener now owns the socket and releases it in its destructor.
    listeners_[boundPort] = std::make_unique<Listener>(*this, endpoint, socket.release());
    return boundPort;
}

// Throws std::out_of_range for a port that listen() did not return.
HttpConnectionSet& OnvifHttpServer::connections(int port)
{
    return listeners_.at(port)->connections;
}

// Runs when a client waits. It ends in one of three ways: the backlog is empty, the turn is used
// up, or accepting failed. In the first two the watch stays, and clients still waiting trigger it
// again.
gboolean OnvifHttpServer::acceptable(GSocket* socket, GIOCondition, gpointer data)
{
    auto& listener = *static_cast<Listener*>(data);
    OnvifHttpServer& self = listener.server;
    for (int k = 0; k < AcceptsPerTurn; ++k) {
        GError* error = nullptr;
        GSocket* accepted = g_socket_accept(socket, nullptr, &error);
        if (!accepted) {
            // An empty backlog is the normal end of the loop; any other error leads to the pause.
            const bool empty = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_WOULD_BLOCK);
            g_error_free(error);
            if (empty)
                break;
            listener.stopWatching();
            listener.pause = g_timeout_add(AcceptPauseMs, acceptAgain, &listener);
            return G_SOURCE_REMOVE;
        }
        if (!listener.connections.admits()) {
            // Refused at once, not kept waiting: the client learns now.
            g_socket_close(accepted, nullptr);
            g_object_unref(accepted);
            continue;
        }
        // Capturing this reference is sound after the function returns, as it names the endpoint
        // itself and not the local variable.
        OnvifEndpoint& endpoint = listener.endpoint;
        auto connection = std::make_shared<HttpConnection>(
            accepted, listener.connections,
            [&self, &endpoint](HttpRequest request, HttpReply reply) {
                self.serve(endpoint, std::move(request), std::move(reply));
            },
            [&self] { return self.date(); }, MaximumRequestBytes, self.timeouts_);
        listener.connections.add(connection);
        connection->start();
    }
    return G_SOURCE_CONTINUE;
}

gboolean OnvifHttpServer::acceptAgain(gpointer data)
{
    auto& listener = *static_cast<Listener*>(data);
    // Cleared because this timer ends on return; otherwise the destructor would try to remove an
    // id that no longer exists.
    listener.pause = 0;
    listener.listen();
    return G_SOURCE_REMOVE;
}

std::string OnvifHttpServer::date() const
{
    // Written by hand: the day and month names of an HTTP date are English
    // whatever the locale.
    static const char* const days[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // Uses the server's own clock object, so the Date header follows whatever time that clock
    // gives.
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(clock_.now().time_since_epoch()).count();
    GDateTime* now = g_date_time_new_from_unix_utc(seconds);
    char text[40];
    // GLib numbers weekdays from 1 for Monday and months from 1, hence the - 1 on both. The result
    // has 29 characters, such as "Sun, 06 Nov 1994 08:49:37 GMT", and fits the buffer.
    std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d GMT", days[g_date_time_get_day_of_week(now) - 1],
                  g_date_time_get_day_of_month(now), months[g_date_time_get_month(now) - 1],
                  g_date_time_get_year(now), g_date_time_get_hour(now), g_date_time_get_minute(now),
                  g_date_time_get_second(now));
    g_date_time_unref(now);
    return text;
}

// Each delayed request has its own timer, so delays do not add up: with 500 ms, requests arriving
// at 0 and 10 ms are answered at about 500 and 510 ms.
void OnvifHttpServer::serve(OnvifEndpoint& endpoint, HttpRequest request, HttpReply reply)
{
    if (delayMs_ <= 0)
        return endpoint.serve(request, std::move(reply));
    // Held back on a timer, so other requests go on meanwhile.
    struct Delayed {
        OnvifHttpServer& server;
        OnvifEndpoint& endpoint;
        HttpRequest request;
        HttpReply reply;
        guint timer = 0;
    };
    auto* delayed = new Delayed{*this, endpoint, std::move(request), std::move(reply)};
    // The callback only answers. Cleaning up is left to the destroy callback, which GLib runs both
    // after the timer has fired and when the server's destructor removes it, so the request is
    // freed exactly once.
    delayed->timer = g_timeout_add_full(
        G_PRIORITY_DEFAULT, static_cast<guint>(delayMs_),
        [](gpointer data) {
            auto& held = *static_cast<Delayed*>(data);
            held.endpoint.serve(held.request, std::move(held.reply));
            return gboolean(G_SOURCE_REMOVE);
        },
        delayed,
        [](gpointer data) {
            auto* held = static_cast<Delayed*>(data);
            held->server.delayed_.erase(held->timer);
            delete held;
        });
    // The timer cannot have fired yet, because the main loop runs again only after this function
    // returns; delayed is therefore still valid here.
    delayed_.insert(delayed->timer);
}

/*
 * Runs one listening socket per camera endpoint and passes each request to the endpoint it came in
 * for. A new socket goes through accept(), which closes it when the camera's connections are full,
 * or wraps it in a connection whose callback leads to serve(). With a delay set, serve() parks the
 * request on a GLib timer recorded in delayed_, so that destruction can cancel it. Endpoints are
 * held by reference and must outlive their listeners and held requests.
 */
#include "OnvifHttpServer.h"

#include "ListeningSocket.h"
#include "OnvifEndpoint.h"

#include <cstdio>
#include <memory>
#include <stdexcept>

// One camera's listening socket and its connections.
struct OnvifHttpServer::Listener {
    HttpConnectionSet connections;
    // Declared after connections so that it is destroyed first: its callback adds to that set,
    // which must still exist while the socket can accept.
    ListeningSocket socket;

    Listener(OnvifHttpServer& server, OnvifEndpoint& endpoint, const std::string& address, int port)
        : socket(address, port, [this, &server, &endpoint](GSocket* accepted) { server.accept(*this, endpoint, accepted); })
    {
    }
    ~Listener() { connections.closeAll(); }
};

OnvifHttpServer::OnvifHttpServer(int delayMs, CamsimClock clock, HttpTimeouts timeouts)
    : delayMs_(delayMs), clock_(clock), timeouts_(timeouts)
{
}

OnvifHttpServer::~OnvifHttpServer()
{
    // Iterates over a copy, because g_source_remove runs the timer's destroy callback, which
    // erases the timer from delayed_ itself.
    for (const guint timer : std::set<guint>(delayed_))
        g_source_remove(timer);
    listeners_.clear();
}

int OnvifHttpServer::listen(OnvifEndpoint& endpoint, const std::string& address, int port)
{
    // A failed bind throws here, before the map changes, so an earlier listener of the same
    // endpoint stays.
    auto listener = std::make_unique<Listener>(*this, endpoint, address, port);
    const int bound = listener->socket.port();
    listeners_[&endpoint] = std::move(listener);
    return bound;
}

HttpConnectionSet& OnvifHttpServer::connections(const OnvifEndpoint& endpoint)
{
    return listeners_.at(&endpoint)->connections;
}

void OnvifHttpServer::accept(Listener& listener, OnvifEndpoint& endpoint, GSocket* accepted)
{
    if (!listener.connections.admits()) {
        // Refused at once, not kept waiting: the client learns now.
        g_socket_close(accepted, nullptr);
        g_object_unref(accepted);
        return;
    }
    auto connection = std::make_shared<HttpConnection>(
        accepted, listener.connections,
        [this, &endpoint](HttpRequest request, HttpReply reply) { serve(endpoint, std::move(request), std::move(reply)); },
        [this] { return date(); }, MaximumRequestBytes, timeouts_);
    listener.connections.add(connection);
    connection->start();
}

std::string OnvifHttpServer::date() const
{
    // Written by hand: the day and month names of an HTTP date are English
    // whatever the locale.
    static const char* const days[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(clock_.now().time_since_epoch()).count();
    GDateTime* now = g_date_time_new_from_unix_utc(seconds);
    char text[40];
    // GLib counts weekdays from Monday as 1 and months from January as 1, hence the - 1: a Sunday
    // gives 7 and reads days[6].
    std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d GMT", days[g_date_time_get_day_of_week(now) - 1],
                  g_date_time_get_day_of_month(now), months[g_date_time_get_month(now) - 1],
                  g_date_time_get_year(now), g_date_time_get_hour(now), g_date_time_get_minute(now),
                  g_date_time_get_second(now));
    g_date_time_unref(now);
    return text;
}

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
    delayed->timer = g_timeout_add_full(
        G_PRIORITY_DEFAULT, static_cast<guint>(delayMs_),
        [](gpointer data) {
            auto& held = *static_cast<Delayed*>(data);
            held.endpoint.serve(held.request, std::move(held.reply));
            return gboolean(G_SOURCE_REMOVE);
        },
        delayed,
        [](gpointer data) {
            // Runs both after the timer has fired and when the destructor removes it, so the
            // request is freed in this one place.
            auto* held = static_cast<Delayed*>(data);
            held->server.delayed_.erase(held->timer);
            delete held;
        });
    // The timer cannot fire before this insert, since serve() itself runs on the main context that
    // would fire it.
    delayed_.insert(delayed->timer);
}

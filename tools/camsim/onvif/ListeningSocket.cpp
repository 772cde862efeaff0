/*
 * Accepts TCP connections from the GLib main loop without blocking it. The constructor binds,
 * listens and attaches a source; that source calls acceptable, which hands sockets to the callback
 * until the backlog is empty or the turn's limit is reached. A failed accept swaps the source for
 * a one-shot timer, and acceptAgain swaps it back, so at most one of watch_ and pause_ is set.
 */
#include "ListeningSocket.h"

#include <memory>
#include <stdexcept>

namespace {

template <typename T>
struct GObjectUnref {
    void operator()(T* object) const { g_object_unref(object); }
};
template <typename T>
using Owned = std::unique_ptr<T, GObjectUnref<T>>;

constexpr int AcceptsPerTurn = 64;
constexpr guint AcceptPauseMs = 100;

} // namespace

ListeningSocket::ListeningSocket(const std::string& address, int port, Accepted accepted)
    : accepted_(std::move(accepted))
{
    // Takes over the error, frees it and always throws, so the code after a check may rely on the
    // value just checked.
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
    g_socket_set_listen_backlog(socket.get(), 128);
    if (!g_socket_bind(socket.get(), wanted.get(), TRUE, &error) || !g_socket_listen(socket.get(), &error))
        fail(error);
    g_socket_set_blocking(socket.get(), FALSE);
    const Owned<GSocketAddress> bound(g_socket_get_local_address(socket.get(), &error));
    if (!bound)
        fail(error);
    port_ = g_inet_socket_address_get_port(G_INET_SOCKET_ADDRESS(bound.get()));
    // Given up only after the last check that can fail: the destructor does not run for a
    // constructor that threw, so until here Owned has to free the socket.
    socket_ = socket.release();
    watch();
}

ListeningSocket::~ListeningSocket()
{
    // Both sources hold a bare pointer to this object and must be gone before it is.
    stopWatching();
    if (pause_)
        g_source_remove(pause_);
    g_socket_close(socket_, nullptr);
    g_object_unref(socket_);
}

void ListeningSocket::watch()
{
    watch_ = g_socket_create_source(socket_, G_IO_IN, nullptr);
    g_source_set_callback(watch_, G_SOURCE_FUNC(acceptable), this, nullptr);
    g_source_attach(watch_, nullptr);
}

void ListeningSocket::stopWatching()
{
    if (watch_) {
        g_source_destroy(watch_);
        g_source_unref(watch_);
        watch_ = nullptr;
    }
}

gboolean ListeningSocket::acceptable(GSocket* socket, GIOCondition, gpointer data)
{
    auto& self = *static_cast<ListeningSocket*>(data);
    for (int k = 0; k < AcceptsPerTurn; ++k) {
        GError* error = nullptr;
        GSocket* accepted = g_socket_accept(socket, nullptr, &error);
        if (!accepted) {
            const bool empty = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_WOULD_BLOCK);
            g_error_free(error);
            if (empty)
                break;
            self.stopWatching();
            self.pause_ = g_timeout_add(AcceptPauseMs, acceptAgain, &self);
            return G_SOURCE_REMOVE;
        }
        self.accepted_(accepted);
    }
    return G_SOURCE_CONTINUE;
}

gboolean ListeningSocket::acceptAgain(gpointer data)
{
    auto& self = *static_cast<ListeningSocket*>(data);
    // Returning G_SOURCE_REMOVE ends this timer, so its id is cleared to keep the destructor from
    // removing it again.
    self.pause_ = 0;
    self.watch();
    return G_SOURCE_REMOVE;
}

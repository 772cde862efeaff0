#pragma once
#include <gio/gio.h>

#include <functional>
#include <string>

// A TCP socket listening on `address`:`port` (0: a free port) on the
// default main context, handing each connection it accepts to `accepted`
// (which takes the socket). Connections are taken from the backlog a few
// at a time, so one busy listener does not starve the others; after an
// error such as running out of descriptors it pauses rather than spin.
class ListeningSocket {
public:
    using Accepted = std::function<void(GSocket*)>;

    // Throws std::runtime_error naming the address, port and cause when it
    // cannot listen.
    ListeningSocket(const std::string& address, int port, Accepted accepted);
    ~ListeningSocket();
    ListeningSocket(const ListeningSocket&) = delete;
    ListeningSocket& operator=(const ListeningSocket&) = delete;

    int port() const { return port_; }

private:
    static gboolean acceptable(GSocket* socket, GIOCondition condition, gpointer self);
    static gboolean acceptAgain(gpointer self);
    void watch();
    void stopWatching();

    Accepted accepted_;
    GSocket* socket_ = nullptr;
    GSource* watch_ = nullptr;
    guint pause_ = 0;
    int port_ = 0;
};

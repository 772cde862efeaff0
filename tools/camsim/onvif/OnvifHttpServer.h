#pragma once
#include "CamsimClock.h"
#include "HttpConnection.h"
#include "HttpConnectionSet.h"

#include <gio/gio.h>

#include <map>
#include <memory>
#include <set>
#include <string>

class OnvifEndpoint;

// The HTTP server of every camera's ONVIF side, on the default GLib main
// context (the one the RTSP server runs on): one listening socket per
// camera, each request handed to the camera whose port it came to. Nothing
// waits in it: an idle keep-alive connection costs a socket, an answer put
// off (a long poll, --delay-ms) holds only its own connection, and no
// camera has a thread. Each camera keeps at most HttpConnectionSet's limit
// of connections; one closed by its client is let go at once, one idle or
// half-sent too long is closed. Every answer carries a Date header of
// camsim's clock.
class OnvifHttpServer {
public:
    // Requests larger than this are refused before they are read (HTTP 413).
    static constexpr std::size_t MaximumRequestBytes = 64 * 1024;

    OnvifHttpServer(int delayMs, CamsimClock clock, HttpTimeouts timeouts = {});
    ~OnvifHttpServer();
    OnvifHttpServer(const OnvifHttpServer&) = delete;
    OnvifHttpServer& operator=(const OnvifHttpServer&) = delete;

    // Listens for `endpoint` at `address`:`port` (0: a free port) and
    // returns the port; throws std::runtime_error when it cannot. Requests
    // are served once the main context runs.
    int listen(OnvifEndpoint& endpoint, const std::string& address, int port);

    // The connections of the camera `endpoint` serves: to close them all,
    // or refuse new ones for a while.
    HttpConnectionSet& connections(const OnvifEndpoint& endpoint);

private:
    struct Listener;
    void accept(Listener& listener, OnvifEndpoint& endpoint, GSocket* accepted);
    void serve(OnvifEndpoint& endpoint, HttpRequest request, HttpReply reply);
    std::string date() const;

    const int delayMs_;
    const CamsimClock clock_;
    const HttpTimeouts timeouts_;
    std::map<const OnvifEndpoint*, std::unique_ptr<Listener>> listeners_; // by the camera each serves
    std::set<guint> delayed_;                            // timers of requests held back by --delay-ms
};

#pragma once
#include "CamsimClock.h"

#include <libsoup/soup.h>

#include <map>
#include <set>
#include <string>

class OnvifEndpoint;

// The HTTP server of every camera's ONVIF side: one libsoup server on the
// default GLib main context (the one the RTSP server runs on), listening on
// one port per camera and handing each request to the camera whose port it
// came to. Nothing waits in it: an idle keep-alive connection costs a
// socket, an answer put off (a long poll, --delay-ms) pauses only its own
// message, and no camera has a thread. Every answer carries a Date header
// of camsim's clock.
class OnvifHttpServer {
public:
    // Requests larger than this are refused before they are read (HTTP 413).
    static constexpr std::size_t MaximumRequestBytes = 64 * 1024;

    OnvifHttpServer(int delayMs, CamsimClock clock);
    ~OnvifHttpServer();
    OnvifHttpServer(const OnvifHttpServer&) = delete;
    OnvifHttpServer& operator=(const OnvifHttpServer&) = delete;

    // Listens for `endpoint` at `address`:`port` (0: a free port) and
    // returns the port; throws std::runtime_error when it cannot. Requests
    // are served once the main context runs.
    int listen(OnvifEndpoint& endpoint, const std::string& address, int port);

private:
    struct Exchange;
    static void early(SoupServer* server, SoupServerMessage* message, const char* path, GHashTable* query,
                      gpointer self);
    static void handle(SoupServer* server, SoupServerMessage* message, const char* path, GHashTable* query,
                       gpointer self);
    void setDate(SoupServerMessage* message) const;

    SoupServer* server_;
    const int delayMs_;
    const CamsimClock clock_;
    std::map<int, OnvifEndpoint*> endpoints_; // by the port each listens on
    std::set<guint> delayed_;                 // timers of requests held back by --delay-ms
};

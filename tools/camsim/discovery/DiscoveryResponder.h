#pragma once
#include "CamsimLog.h"
#include "ProbeRateLimit.h"

#include <gio/gio.h>
#include <glib.h>
#include <pugixml.hpp>

#include <functional>
#include <string>
#include <vector>

// One camera as WS-Discovery tells of it.
struct DiscoveredCamera {
    std::string endpointUuid; // "urn:uuid:..."
    std::vector<std::string> scopes;
    int onvifPort;
    std::string host; // its own address; empty: the responder's
};

// WS-Discovery for every camera of a camsim: one UDP socket on the default
// main context answers each Probe for a network video transmitter (or a
// device, or anything) with one ProbeMatches per camera, sent back to the
// prober; Hello at start and Bye at the end tell of every camera. Listening
// on a loopback address it answers unicast Probes only and announces to
// `announce` alone, so nothing leaves the machine; on another address it
// also joins the multicast group 239.255.255.250 there and announces to it.
class DiscoveryResponder {
public:
    static constexpr const char* MulticastGroup = "239.255.255.250";
    static constexpr int MulticastPort = 3702;
    static constexpr std::size_t MaximumProbeBytes = 64 * 1024;
    static constexpr std::size_t ProbesPerSecond = 4;

    struct Settings {
        std::string listen; // the cameras' address
        int port;           // 0: a free port
        std::string announce; // HOST:PORT for Hello and Bye; empty: the group, when not on loopback
    };

    // Throws std::runtime_error when the port cannot be bound.
    DiscoveryResponder(const Settings& settings, std::vector<DiscoveredCamera> cameras, CamsimLog& log);
    ~DiscoveryResponder(); // says Bye
    DiscoveryResponder(const DiscoveryResponder&) = delete;
    DiscoveryResponder& operator=(const DiscoveryResponder&) = delete;

    int port() const { return port_; }
    void hello();

    // The answers to one datagram: each a ProbeMatches, none for anything
    // but a Probe this camsim's cameras match. `host` is the address the
    // cameras' services are reached at.
    std::vector<std::string> answer(std::string_view datagram, const std::string& host);

private:
    static gboolean readable(GSocket* socket, GIOCondition condition, gpointer self);
    static gboolean tellDrops(gpointer self);
    GSource* watch(GSocket* socket);
    void joinGroup();
    void announce(bool hello);
    void send(const std::string& text, GSocketAddress* to);
    std::string message(const char* action, const char* to, const std::string& relatesTo,
                        const std::function<void(pugi::xml_node)>& body);
    std::string cameraHost(GSocketAddress* prober) const;
    void appendCamera(pugi::xml_node parent, const DiscoveredCamera& camera, const std::string& host, bool all) const;

    const Settings settings_;
    const std::vector<DiscoveredCamera> cameras_;
    CamsimLog& log_;
    GSocket* socket_ = nullptr;      // at the cameras' address: probes to it, and every answer
    GSocket* groupSocket_ = nullptr; // at the multicast group, off loopback only
    GSource* source_ = nullptr;
    GSource* groupSource_ = nullptr;
    ProbeRateLimit limit_{ProbesPerSecond};
    guint dropTimer_ = 0; // tells the drops of the last second
    GSocketAddress* announceTo_ = nullptr; // null: nobody
    int port_ = 0;
    const gint64 instance_;
    unsigned messageNumber_ = 0;
};

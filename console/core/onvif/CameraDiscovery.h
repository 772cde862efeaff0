#pragma once
#include <cstddef>
#include <set>
#include <string>
#include <vector>

class Trace;

// A camera that answered a WS-Discovery Probe: what its scopes say of it and
// where its device service is.
struct FoundCamera {
    std::string endpoint; // its endpoint reference, "urn:uuid:..."
    std::string name;
    std::string location;
    std::string hardware;
    std::string address; // the device service's address, "http://HOST:PORT/onvif/device_service"
    std::string host;
    int port = 80;
};

// Where a search sends its Probe: to the WS-Discovery group out of each of
// these interfaces (IPv4 addresses), and to each of these HOST:PORT directly.
struct DiscoveryPlan {
    std::vector<std::string> multicastInterfaces;
    std::vector<std::string> unicast;
};

// The IPv4 addresses of the interfaces that are up and take multicast,
// loopback left out.
std::vector<std::string> multicastInterfaces();

// A camera of one ProbeMatch of `answer`; what reads as none is left out.
// Exposed for tests of hostile answers.
std::vector<FoundCamera> probeMatches(const std::string& answer, const std::string& relatesTo);

// One search for network video transmitters: one UDP socket sends the Probe
// to every target of the plan and reads the answers that come back to it. An
// answer is outside input: one larger than MaximumAnswerBytes is dropped
// whole, at most MaximumAnswers are read and MaximumCameras kept, and only
// ProbeMatches for this search's Probe count. Each Probe and each answer
// goes to the trace. The caller waits on descriptor() and calls read().
class CameraDiscovery {
public:
    static constexpr std::size_t MaximumAnswerBytes = 32 * 1024;
    static constexpr std::size_t MaximumAnswers = 1024;
    static constexpr std::size_t MaximumCameras = 256;
    static constexpr const char* MulticastGroup = "239.255.255.250";
    static constexpr int DiscoveryPort = 3702;

    // Throws Failure when no UDP socket can be had.
    CameraDiscovery(DiscoveryPlan plan, Trace* trace);
    ~CameraDiscovery();
    CameraDiscovery(const CameraDiscovery&) = delete;
    CameraDiscovery& operator=(const CameraDiscovery&) = delete;

    int descriptor() const { return fd_; }
    // Sends the Probe (a new one, with a new message id) to every target;
    // a target that cannot be sent to is traced and skipped.
    void probe();
    // Reads every answer waiting, without blocking: the cameras not found
    // before in this search.
    std::vector<FoundCamera> read();

private:
    void send(const std::string& text, const std::string& host, int port, const std::string& interface);
    void traced(const std::string& what, const std::string& outcome, const std::string& peer, std::size_t bytes,
                const std::string& detail) const;

    const DiscoveryPlan plan_;
    Trace* trace_;
    int fd_ = -1;
    std::string messageId_;
    std::size_t answers_ = 0;
    std::set<std::string> known_; // endpoints, or addresses of answers without one
};

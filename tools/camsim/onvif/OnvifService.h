#pragma once
#include <pugixml.hpp>

#include <functional>
#include <string>

// Writes the Body of an answer.
using BodyWriter = std::function<void(pugi::xml_node body)>;
// Completes an answer that was put off; called once.
using LaterAnswer = std::function<void(const BodyWriter&)>;

// Where a request reached the camera, so the addresses the camera hands out
// (services, streams) work for that client.
struct OnvifContext {
    std::string host; // IPv6 in brackets
    int port;
    std::string path;      // of the request
    std::string mediaHost; // the host stream and snapshot addresses name (--report-host, else host)
    // Puts the answer off: the service writes nothing now and completes the
    // answer through what this returns. Empty where nothing may wait.
    std::function<LaterAnswer()> defer;
    std::string client; // the address the request came from

    std::string url(const std::string& path) const { return "http://" + host + ":" + std::to_string(port) + path; }
};

// One ONVIF service of a camera.
class OnvifService {
public:
    virtual ~OnvifService() = default;
    // Writes the answer to `operation` into the response Body; throws
    // SoapFault for a request it refuses. False when the service has no such
    // operation.
    virtual bool answer(const std::string& operation, const pugi::xml_node& request, pugi::xml_node body,
                        const OnvifContext& context) = 0;
    // The service's capabilities element (GetServiceCapabilities, GetServices).
    virtual void capabilities(pugi::xml_node parent) const = 0;
};

inline constexpr const char* DeviceServicePath = "/onvif/device_service";
inline constexpr const char* MediaServicePath = "/onvif/media_service";
inline constexpr const char* Media2ServicePath = "/onvif/media2_service";
inline constexpr const char* PtzServicePath = "/onvif/ptz_service";
inline constexpr const char* ImagingServicePath = "/onvif/imaging_service";
inline constexpr const char* EventServicePath = "/onvif/events_service";
// Each pull-point subscription's address: this and its number.
inline constexpr const char* SubscriptionPathPrefix = "/onvif/subscription/";
// camsim's own: a JPEG of a profile's view (and its token), and a motion
// started at once.
inline constexpr const char* SnapshotPathPrefix = "/camsim/snapshot/";
inline constexpr const char* MotionPath = "/camsim/motion";
inline constexpr const char* FaultPath = "/camsim/fault";

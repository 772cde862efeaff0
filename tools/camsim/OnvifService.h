#pragma once
#include <pugixml.hpp>

#include <string>

// The address a client reached the camera at, so the addresses the camera
// hands out (services, streams) work for that client.
struct OnvifContext {
    std::string host; // IPv6 in brackets
    int port;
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
};

inline constexpr const char* DeviceServicePath = "/onvif/device_service";
inline constexpr const char* MediaServicePath = "/onvif/media_service";
inline constexpr const char* PtzServicePath = "/onvif/ptz_service";

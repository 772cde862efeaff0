#pragma once
#include "CamsimLog.h"
#include "DeviceService.h"
#include "MediaService.h"
#include "OnvifService.h"
#include "PtzService.h"
#include "UsernameTokenCheck.h"

#include <string>
#include <string_view>

struct Camera;

struct OnvifAnswer {
    int status; // HTTP status; 404 for a path that is no service
    std::string body;
};

struct OnvifSettings {
    std::string account;
    std::string password;
    bool refuseCredentials = false;
    bool malformedSoap = false;
};

// The ONVIF side of one camera: reads each request, checks its credentials,
// hands it to the service at its path and writes the answer or the fault.
// Every call but GetSystemDateAndTime needs the account's credentials.
class OnvifEndpoint {
public:
    OnvifEndpoint(Camera& camera, int rtspPort, const OnvifSettings& settings, CamsimLog& log);

    // Never throws: whatever the body holds, the answer is a SOAP envelope.
    OnvifAnswer answer(const std::string& path, std::string_view body, const OnvifContext& context);

private:
    Camera& camera_;
    DeviceService device_;
    MediaService media_;
    PtzService ptz_;
    UsernameTokenCheck security_;
    const bool refuseCredentials_;
    const bool malformedSoap_;
    CamsimLog& log_;
};

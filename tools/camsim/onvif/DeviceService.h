#pragma once
#include "CameraIdentity.h"
#include "OnvifService.h"
#include "OnvifSettings.h"

#include <vector>

struct Camera;

// One service a camera lists in GetServices.
struct ServiceEntry {
    const char* xmlNamespace;
    const char* path;
    const OnvifService* service; // null: not offered
};

// The device service: clock, service addresses and capabilities, identity,
// scopes and the network settings a recorder shows.
class DeviceService : public OnvifService {
public:
    DeviceService(const Camera& camera, const CameraIdentity& identity, const OnvifSettings& settings,
                  std::vector<ServiceEntry> services)
        : camera_(camera), identity_(identity), settings_(settings), services_(std::move(services))
    {
    }
    bool answer(const std::string& operation, const pugi::xml_node& request, pugi::xml_node body,
                const OnvifContext& context) override;
    void capabilities(pugi::xml_node parent) const override;
    // The discovery scopes: profile, name, hardware, location.
    static std::vector<std::string> scopes(const std::string& cameraName, const std::string& location);

private:
    void systemDateAndTime(pugi::xml_node body) const;
    void capabilitiesByCategory(const pugi::xml_node& request, pugi::xml_node body, const OnvifContext& context) const;
    void services(const pugi::xml_node& request, pugi::xml_node body, const OnvifContext& context) const;
    void networkInterfaces(pugi::xml_node body, const OnvifContext& context) const;

    const Camera& camera_;
    const CameraIdentity& identity_;
    const OnvifSettings& settings_;
    const std::vector<ServiceEntry> services_;
};

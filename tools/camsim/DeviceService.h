/*
 * Declares the responder for device requests, which only reads its camera.
 */
#pragma once
#include "OnvifService.h"

struct Camera;

// The device service: clock, service addresses, identity.
class DeviceService : public OnvifService {
public:
    explicit DeviceService(const Camera& camera) : camera_(camera) {}
    bool answer(const std::string& operation, const pugi::xml_node& request, pugi::xml_node body,
                const OnvifContext& context) override;

private:
    // Not owned: the camera must outlive this object.
    const Camera& camera_;
};

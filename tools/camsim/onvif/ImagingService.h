#pragma once
#include "OnvifService.h"

struct Camera;

// The imaging service of the camera's one video source: brightness,
// contrast, saturation and sharpness from 0 to 100, which the picture
// follows.
class ImagingService : public OnvifService {
public:
    explicit ImagingService(Camera& camera) : camera_(camera) {}
    bool answer(const std::string& operation, const pugi::xml_node& request, pugi::xml_node body,
                const OnvifContext& context) override;
    void capabilities(pugi::xml_node parent) const override;

private:
    void setSettings(const pugi::xml_node& request);

    Camera& camera_;
};

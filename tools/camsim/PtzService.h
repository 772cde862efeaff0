#pragma once
#include "OnvifService.h"
#include "PresetList.h"
#include "PtzMotion.h"

#include <mutex>

struct Camera;

// The PTZ service: moves of every kind, home, presets and a preset tour
// that visits the presets in the order they were saved. Both media profiles
// steer the one camera head.
class PtzService : public OnvifService {
public:
    static constexpr double StayAtTourSpotSeconds = 2;

    explicit PtzService(Camera& camera) : camera_(camera) {}
    bool answer(const std::string& operation, const pugi::xml_node& request, pugi::xml_node body,
                const OnvifContext& context) override;

private:
    void status(pugi::xml_node body);
    void presetTours(pugi::xml_node body);
    void operatePresetTour(const pugi::xml_node& request);

    Camera& camera_;
    PresetList presets_;
    std::mutex homeMutex_;
    PtzPosition home_;
};

// The PTZ configuration every profile carries (GetProfiles).
void appendPtzConfiguration(pugi::xml_node parent, const char* name);

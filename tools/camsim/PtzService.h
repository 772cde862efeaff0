#pragma once
#include "OnvifService.h"
#include "PresetList.h"
#include "PtzMotion.h"

#include <map>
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
    // One operation: reads the request, writes into its answer element.
    using Operation = void (PtzService::*)(const pugi::xml_node& request, pugi::xml_node answer);
    static const std::map<std::string, Operation>& operations();

    void nodes(pugi::xml_node answer);
    void absoluteMove(const pugi::xml_node& request, pugi::xml_node answer);
    void relativeMove(const pugi::xml_node& request, pugi::xml_node answer);
    void continuousMove(const pugi::xml_node& request, pugi::xml_node answer);
    void stop(const pugi::xml_node& request, pugi::xml_node answer);
    void gotoHome(const pugi::xml_node& request, pugi::xml_node answer);
    void setHome(const pugi::xml_node& request, pugi::xml_node answer);
    void status(const pugi::xml_node& request, pugi::xml_node answer);
    void presets(const pugi::xml_node& request, pugi::xml_node answer);
    void setPreset(const pugi::xml_node& request, pugi::xml_node answer);
    void gotoPreset(const pugi::xml_node& request, pugi::xml_node answer);
    void removePreset(const pugi::xml_node& request, pugi::xml_node answer);
    void presetTours(const pugi::xml_node& request, pugi::xml_node answer);
    void operatePresetTour(const pugi::xml_node& request, pugi::xml_node answer);

    Camera& camera_;
    PresetList presets_;
    std::mutex homeMutex_;
    PtzPosition home_;
};

// The PTZ configuration every profile carries (GetProfiles).
void appendPtzConfiguration(pugi::xml_node parent, const char* name);

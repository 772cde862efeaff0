#pragma once
#include "CamsimClock.h"
#include "OnvifService.h"
#include "PresetList.h"
#include "PtzMotion.h"

#include <map>
#include <mutex>

struct Camera;

// The PTZ service: moves of every kind, home, presets and a preset tour
// that visits the presets in the order they were saved; its one node and
// configuration. Both media profiles steer the one camera head. A relative
// move may be given in the field of view: x and y from -1 to 1 reach the
// view's edges, as a click on the picture does.
class PtzService : public OnvifService {
public:
    static constexpr double StayAtTourSpotSeconds = 2;

    explicit PtzService(Camera& camera, CamsimClock clock = CamsimClock()) : camera_(camera), clock_(clock) {}
    bool answer(const std::string& operation, const pugi::xml_node& request, pugi::xml_node body,
                const OnvifContext& context) override;
    void capabilities(pugi::xml_node parent) const override;

private:
    // One operation: reads the request, writes into its answer element.
    using Operation = void (PtzService::*)(const pugi::xml_node& request, pugi::xml_node answer);
    static const std::map<std::string, Operation>& operations();

    // Operations that name no profile: the node and the configuration.
    bool answerUnprofiled(const std::string& operation, const pugi::xml_node& request, pugi::xml_node answer);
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
    const CamsimClock clock_;
    PresetList presets_;
    std::mutex homeMutex_;
    PtzPosition home_;
};

// The PTZ configuration every profile carries (GetProfiles).
void appendPtzConfiguration(pugi::xml_node parent, const char* name);

#pragma once
#include "ConsoleSettings.h"
#include "PlayerControl.h"
#include "ScenarioPlayer.h"

#include <functional>
#include <memory>
#include <string>

class Trace;

// The streaming player, made (with the application and its offscreen window
// system, from the module orvane_scenario_player) at the first call that
// needs it, so a scenario of job steps starts without either. Before that,
// no camera is current and removing cameras does nothing.
class PlayerOnDemand : public PlayerControl {
public:
    PlayerOnDemand(ConsoleSettings settings, std::string programFolder, Trace& trace);
    ~PlayerOnDemand() override;

    Variant invoke(DispId id, InvokeKind kind, VariantList& args) override;
    void setMessageSink(MessageSink sink) override;
    void setAlarmLocation(AlarmLocation location) override;

    // The player once made; nullptr before.
    const ScenarioPlayer* made() const { return player_.get(); }

private:
    ScenarioPlayer& player();

    ConsoleSettings settings_;
    std::string programFolder_;
    Trace& trace_;
    MessageSink sink_;
    AlarmLocation location_;
    std::unique_ptr<ScenarioPlayer> player_;
};

// Serves the application's events (once it exists) until `done` holds or the
// time is up; true when it held.
bool serveEventsUntil(const std::function<bool()>& done, double seconds);

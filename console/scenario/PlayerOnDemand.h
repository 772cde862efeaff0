#pragma once
#include "PlayerControl.h"
#include "StreamingSettings.h"

#include <functional>
#include <memory>

class StreamingPlayer;

// The streaming player, made (with the application and its offscreen window
// system) at the first call that needs it, so a scenario of job steps starts
// without either. Before that, no camera is current and removing cameras
// does nothing.
class PlayerOnDemand : public PlayerControl {
public:
    using MakeSettings = std::function<StreamingSettings()>;
    explicit PlayerOnDemand(MakeSettings settings);
    ~PlayerOnDemand() override;

    Variant invoke(DispId id, InvokeKind kind, VariantList& args) override;
    void setMessageSink(MessageSink sink) override;
    void setAlarmLocation(AlarmLocation location) override;

    // The player once made; nullptr before.
    StreamingPlayer* made() const { return player_.get(); }

private:
    StreamingPlayer& player();

    MakeSettings settings_;
    MessageSink sink_;
    AlarmLocation location_;
    std::unique_ptr<StreamingPlayer> player_;
};

// Serves the application's events (once it exists) until `done` holds or the
// time is up; true when it held.
bool serveEventsUntil(const std::function<bool()>& done, double seconds);

#pragma once
#include "PlayerControl.h"

#include <map>
#include <string>
#include <vector>

// A player that records every call and can be told to fail one dispatch id.
// CurrentCamera answers whatever `camera` holds; an AddCamera sets it to a
// non-empty name and RemoveCameras clears it, as the real player does.
class RecordingPlayer : public PlayerControl {
public:
    struct Call {
        DispId id;
        InvokeKind kind;
        VariantList args;
    };

    Variant invoke(DispId id, InvokeKind kind, VariantList& args) override;
    void setMessageSink(MessageSink sink) override { sink_ = std::move(sink); }
    void setAlarmLocation(AlarmLocation location) override { alarmLocation = std::move(location); }

    // Raises the PlayerMessage event as the real player would.
    void raiseMessage(const std::string& code, const std::string& text);

    // The calls made, without the CurrentCamera reads unless asked for.
    std::vector<Call> callsExcept(DispId ignored = dispid::CurrentCamera) const;
    std::vector<Call> callsTo(DispId id) const;

    void failOn(DispId id, std::string description) { failures_[id] = std::move(description); }
    void clear() { calls.clear(); }

    std::vector<Call> calls;
    std::string camera;
    // What the window gave for the alarm lines' locations.
    AlarmLocation alarmLocation;

private:
    std::map<DispId, std::string> failures_;
    MessageSink sink_;
};

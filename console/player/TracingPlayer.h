#pragma once
#include "PlayerControl.h"

class Trace;

// Puts every call into the player, and every message the player raises, in
// the trace: the operation, its arguments (a secret one as ***), and its
// result or failure. Passes everything on unchanged.
class TracingPlayer : public PlayerControl {
public:
    TracingPlayer(PlayerControl& player, Trace& trace) : player_(player), trace_(trace) {}

    Variant invoke(DispId id, InvokeKind kind, VariantList& args) override;
    void setMessageSink(MessageSink sink) override;
    void setAlarmLocation(AlarmLocation location) override { player_.setAlarmLocation(std::move(location)); }
    std::optional<PlayerSwitches> switches() const override { return player_.switches(); }

private:
    PlayerControl& player_;
    Trace& trace_;
};

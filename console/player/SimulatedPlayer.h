#pragma once
#include "PlayerControl.h"
#include "PlayerTrace.h"
#include "SimulatedPlayerState.h"

#include <QTimer>
#include <QWidget>

#include <chrono>

// Stands in for the product's live-video player in the console window. It
// serves every dispatch id the console uses, checks each call's kind and
// argument types like an automation control, and draws a generated picture of
// what it was asked: camera, playback, decoding, picture values, pan, tilt and
// zoom, talk, and the last calls received.
//
// While talk is on, the simulated talk channel is released after a set time
// and the player reports PlayerMessage "W0083" through the message sink.
class SimulatedPlayer : public QWidget, public PlayerControl {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds defaultTalkRelease{8000};
    static constexpr const char* talkReleasedCode = "W0083";

    explicit SimulatedPlayer(QWidget* parent = nullptr,
                             std::chrono::milliseconds talkRelease = defaultTalkRelease);

    Variant invoke(DispId id, InvokeKind kind, VariantList& args) override;
    // The sink runs on the talk release; it must not throw.
    void setMessageSink(MessageSink sink) override { sink_ = std::move(sink); }
    std::optional<PlayerSwitches> switches() const override
    {
        return PlayerSwitches{state_.playing, state_.decoding, state_.talk};
    }

    const SimulatedPlayerState& state() const { return state_; }
    const PlayerTrace& trace() const { return trace_; }

    QSize sizeHint() const override { return {352, 288}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Variant apply(DispId id, VariantList& args);
    void addCamera(VariantList& args);
    void setTalk(bool on);
    void releaseTalk();

    SimulatedPlayerState state_;
    PlayerTrace trace_;
    QTimer talkRelease_;
    MessageSink sink_;
};

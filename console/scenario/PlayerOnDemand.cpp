/*
 * Stands in front of the streaming player and makes the real one only when a call needs it.
 * invoke() answers two calls itself while there is no player and sends the rest through player(),
 * which creates it and hands on the sink and location kept so far. serveEventsUntil() waits for a
 * condition while Qt events go on being served.
 */
#include "PlayerOnDemand.h"

#include "LoadedModule.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <thread>

PlayerOnDemand::PlayerOnDemand(ConsoleSettings settings, std::string programFolder, Trace& trace)
    : settings_(std::move(settings)), programFolder_(std::move(programFolder)), trace_(trace)
{
}

PlayerOnDemand::~PlayerOnDemand() = default;

ScenarioPlayer& PlayerOnDemand::player()
{
    if (!player_) {
        auto* make = LoadedModule::named("orvane_scenario_player").entry<ScenarioPlayerEntry>(ScenarioPlayerSymbol);
        player_.reset(make(settings_, programFolder_, trace_));
        // Callbacks set before the player existed were only kept in the members; without this the
        // new player would never get them.
        if (sink_)
            player_->setMessageSink(sink_);
        if (location_)
            player_->setAlarmLocation(location_);
    }
    return *player_;
}

Variant PlayerOnDemand::invoke(DispId id, InvokeKind kind, VariantList& args)
{
    // Answered here so that merely asking for the camera does not load the module.
    if (!player_ && id == dispid::CurrentCamera && kind == InvokeKind::Get)
        return std::string();
    if (!player_ && id == dispid::RemoveCameras)
        return {};
    return player().invoke(id, kind, args);
}

void PlayerOnDemand::setMessageSink(MessageSink sink)
{
    // Copied before the argument is moved on below, so that a player made later still gets it.
    sink_ = sink;
    if (player_)
        player_->setMessageSink(std::move(sink));
}

void PlayerOnDemand::setAlarmLocation(AlarmLocation location)
{
    location_ = location;
    if (player_)
        player_->setAlarmLocation(std::move(location));
}

bool serveEventsUntil(const std::function<bool()>& done, double seconds)
{
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                              std::chrono::duration<double>(seconds));
    for (;;) {
        // Tested before the time is looked at, so the condition is checked at least once even with
        // zero seconds, and once more after the last slice.
        if (done())
            return true;
        const auto left = deadline - std::chrono::steady_clock::now();
        if (left <= std::chrono::steady_clock::duration::zero())
            return false;
        // At most 20 ms at a time, and never past the deadline: with 50 ms left the waits are
        // about 20, 20 and 10 ms.
        const auto slice = std::min<std::chrono::steady_clock::duration>(left, std::chrono::milliseconds(20));
        // Wakes for the player's events, and at the end of the slice for
        // what other threads change (the alarm listener's lines).
        if (QCoreApplication::instance()) {
            QEventLoop loop;
            // A rest under 1 ms is cut to 0, so the timer fires at once and the loop goes round
            // until the deadline. With the event loop as its context, the timer cannot call a loop
            // that is gone.
            QTimer::singleShot(std::chrono::duration_cast<std::chrono::milliseconds>(slice), &loop,
                               &QEventLoop::quit);
            loop.exec();
        } else {
            // A QEventLoop needs the application object; before it exists there are no events to
            // serve, so sleeping is enough.
            std::this_thread::sleep_for(slice);
        }
    }
}

#include "PlayerOnDemand.h"

#include "StreamingPlayer.h"

#include <QApplication>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <thread>

namespace {

// The one application of the process, for the player's widget and its
// event loop; it needs no display.
void ensureApplication()
{
    if (QCoreApplication::instance())
        return;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "orvane-run";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
}

} // namespace

PlayerOnDemand::PlayerOnDemand(MakeSettings settings) : settings_(std::move(settings)) {}

PlayerOnDemand::~PlayerOnDemand() = default;

StreamingPlayer& PlayerOnDemand::player()
{
    if (!player_) {
        ensureApplication();
        player_ = std::make_unique<StreamingPlayer>(settings_());
        player_->resize(player_->sizeHint());
        if (sink_)
            player_->setMessageSink(sink_);
        if (location_)
            player_->setAlarmLocation(location_);
    }
    return *player_;
}

Variant PlayerOnDemand::invoke(DispId id, InvokeKind kind, VariantList& args)
{
    if (!player_ && id == dispid::CurrentCamera && kind == InvokeKind::Get)
        return std::string();
    if (!player_ && id == dispid::RemoveCameras)
        return {};
    return player().invoke(id, kind, args);
}

void PlayerOnDemand::setMessageSink(MessageSink sink)
{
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
        if (done())
            return true;
        const auto left = deadline - std::chrono::steady_clock::now();
        if (left <= std::chrono::steady_clock::duration::zero())
            return false;
        const auto slice = std::min<std::chrono::steady_clock::duration>(left, std::chrono::milliseconds(20));
        // Wakes for the player's events, and at the end of the slice for
        // what other threads change (the alarm listener's lines).
        if (QCoreApplication::instance()) {
            QEventLoop loop;
            QTimer::singleShot(std::chrono::duration_cast<std::chrono::milliseconds>(slice), &loop,
                               &QEventLoop::quit);
            loop.exec();
        } else {
            std::this_thread::sleep_for(slice);
        }
    }
}

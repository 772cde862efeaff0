/*
 * Turns each fault into a start step and a timed end step on the GLib main loop. start marks the
 * camera, writes the start to the truth, runs the one-off effects and leaves a timer that writes
 * the end and undoes what needs undoing; plan reaches start through timers of its own. Every delay
 * goes through add, which records it in timers_, so the destructor can cancel what is pending
 * before the captured controller pointer goes stale.
 */
#include "FaultController.h"

#include "Camera.h"
#include "TruthFile.h"

// Allocated by add and freed by its source's destroy notify, whether the callback returned false
// or the source was removed.
struct FaultController::Timer {
    FaultController& controller;
    std::function<bool()> fired; // false: done
    guint source = 0;
};

FaultController::FaultController(std::deque<Camera>& cameras, TruthFile& truth, Effects effects)
    : cameras_(cameras), truth_(truth), effects_(std::move(effects))
{
    for (Camera& camera : cameras_)
        camera.faults.truth = &truth_;
}

FaultController::~FaultController()
{
    // Walks a copy, because each removal runs the destroy notify, which erases from timers_ and
    // would invalidate the iterator.
    for (Timer* timer : std::set<Timer*>(timers_))
        g_source_remove(timer->source); // its destroy notify forgets it
}

int FaultController::cameras() const
{
    return static_cast<int>(cameras_.size());
}

void FaultController::add(guint interval, std::function<bool()> fired)
{
    auto* timer = new Timer{*this, std::move(fired)};
    timer->source = g_timeout_add_full(G_PRIORITY_DEFAULT, interval, fire, timer, [](gpointer data) {
        auto* done = static_cast<Timer*>(data);
        done->controller.timers_.erase(done);
        delete done;
    });
    timers_.insert(timer);
}

gboolean FaultController::fire(gpointer data)
{
    return static_cast<Timer*>(data)->fired() ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
}

void FaultController::followReach(int camera)
{
    // Once the request that started it has its answer: that connection is
    // one of those a cut closes.
    add(0, [this, camera] {
        // unreachable() is read when this runs, not when it was queued, so the cut follows the
        // camera's state at that moment.
        effects_.cutOff(camera, cameras_[static_cast<std::size_t>(camera)].faults.unreachable());
        return false;
    });
}

void FaultController::start(const FaultRequest& request)
{
    Camera& camera = cameras_[static_cast<std::size_t>(request.camera)];
    const auto now = CameraFaults::Clock::now();
    const auto seconds = std::chrono::seconds(request.seconds);
    camera.faults.begin(request, now);
    const char* kind = faultKindName(request.kind);
    const std::string values = faultValuesJson(request);
    truth_.fault(request.camera, kind, "start", request.seconds, values);
    switch (request.kind) {
    case FaultKind::Reboot:
        camera.faults.rebootAt(now + seconds);
        effects_.closeSessions(request.camera);
        followReach(request.camera);
        break;
    case FaultKind::NetworkCut:
        followReach(request.camera);
        break;
    case FaultKind::CodecChange:
        effects_.otherCodec(request.camera, true);
        break;
    case FaultKind::DropSubscriptions:
        effects_.dropSubscriptions(request.camera);
        break;
    case FaultKind::EventStorm: {
        const auto rate = request.values.at("rate");
        const auto until = now + seconds;
        // The rate becomes a gap in whole milliseconds: 4 gives 250, while 3000 would give 0 and
        // is raised to 1.
        add(static_cast<guint>(std::max<long long>(1, 1000 / rate)), [this, cameraIndex = request.camera, until] {
            if (CameraFaults::Clock::now() >= until)
                return false;
            effects_.motionEvent(cameraIndex);
            return true;
        });
        break;
    }
    default:
        break; // the camera's parts ask CameraFaults as they go
    }
    // Holds copies, since the caller's request may be gone when the timer fires.
    add(static_cast<guint>(request.seconds) * 1000, [this, request, kind, values] {
        truth_.fault(request.camera, kind, "end", request.seconds, values);
        if (request.kind == FaultKind::Reboot || request.kind == FaultKind::NetworkCut)
            followReach(request.camera);
        if (request.kind == FaultKind::Reboot)
            effects_.hello();
        if (request.kind == FaultKind::CodecChange)
            effects_.otherCodec(request.camera, false);
        return false;
    });
}

void FaultController::plan(const std::vector<PlannedFault>& planned)
{
    for (const PlannedFault& fault : planned) {
        add(static_cast<guint>(fault.at) * 1000, [this, fault] {
            start(fault.request);
            // With at 10 and every 60, the fault starts after 10, 70, 130 seconds and so on; the
            // repeating timer returns true, so it runs until the destructor removes it.
            if (fault.every == 0)
                return false;
            add(static_cast<guint>(fault.every) * 1000, [this, request = fault.request] {
                start(request);
                return true;
            });
            return false;
        });
    }
}

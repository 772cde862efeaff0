#pragma once
#include "FaultSchedule.h"

#include <glib.h>

#include <deque>
#include <functional>
#include <set>
#include <string>

struct Camera;
class TruthFile;

// Starts faults at cameras, when asked and as a schedule plans them, and
// ends each after its seconds: marks the camera (CameraFaults), does what
// the fault does once at its start or end through `Effects`, and writes
// both to the truth. Runs on the default main context.
class FaultController {
public:
    // What the servers do for a fault, each for one camera (from 0).
    struct Effects {
        std::function<void(int)> closeSessions;     // every RTSP session of the camera ends
        std::function<void(int, bool)> cutOff;      // ONVIF connections closed and new ones refused, or taken again
        std::function<void(int)> dropSubscriptions; // every pull-point ends
        std::function<void(int)> motionEvent;       // one motion event to every subscriber
        std::function<void()> hello;                // WS-Discovery Hello
        std::function<void(int, bool)> otherCodec;  // new sessions get the other codec (or their own again)
    };

    FaultController(std::deque<Camera>& cameras, TruthFile& truth, Effects effects);
    ~FaultController();
    FaultController(const FaultController&) = delete;
    FaultController& operator=(const FaultController&) = delete;

    int cameras() const;
    // Starts the fault now. The request is checked already.
    void start(const FaultRequest& request);
    // Starts each planned fault at its time from now, and again every period.
    void plan(const std::vector<PlannedFault>& planned);

private:
    struct Timer;
    void add(guint interval, std::function<bool()> fired);
    static gboolean fire(gpointer timer);
    // The camera's ONVIF side cut off, or reachable again, as its faults say.
    void followReach(int camera);

    std::deque<Camera>& cameras_;
    TruthFile& truth_;
    const Effects effects_;
    std::set<Timer*> timers_;
};

#pragma once
#include "CameraEvents.h"
#include "MotionState.h"
#include "WindowNews.h"

#include <functional>
#include <memory>
#include <string>

class LinkTrace;

// What the player makes of a camera's events, on the window's thread: every
// message goes to the trace with the camera's time, motion to the status
// line while it lasts, and each start of motion to `motionStarted` (the
// alarm line). The events are read on their own thread (CameraEvents).
class EventWatch {
public:
    struct Hooks {
        std::function<void()> changed;       // motion started or ended
        std::function<void()> motionStarted; // after `changed`
        // Something the tester should see on the status line: an answer refused.
        std::function<void(const std::string&)> noted;
    };

    // `client` is the events' own copy of the camera's client.
    EventWatch(OnvifClient client, CameraEvents::Timing timing, const LinkTrace& trace, std::string camera,
               Hooks hooks);
    // Ends the events within Worker::JoinLimit of stop() (or of now).
    ~EventWatch() = default;
    EventWatch(const EventWatch&) = delete;
    EventWatch& operator=(const EventWatch&) = delete;

    // Starts ending the events without waiting: the subscription is
    // unsubscribed while the camera's other parts end.
    void stop() { events_->stop(); }
    bool moving() const { return motion_.moving(); }

private:
    void take(const OnvifEventMessage& message);

    const LinkTrace& trace_;
    const std::string camera_;
    Hooks hooks_;
    MotionState motion_;
    // The events' news, closed once their thread is gone (or shut off).
    WindowNews news_;
    std::unique_ptr<CameraEvents> events_;
};

#pragma once
#include "SteadyClock.h"

#include <QTimer>

#include <functional>

// A single shot on the window's thread at a time of a SteadyClock: armed for
// the time left, and again as the clock jumps ahead, so a time passed by a
// jump runs `due` at the next turn of the event loop.
class ClockTimer : private SteadyClock::Watcher {
public:
    ClockTimer(SteadyClock& clock, std::function<void()> due);
    ~ClockTimer();
    ClockTimer(const ClockTimer&) = delete;
    ClockTimer& operator=(const ClockTimer&) = delete;

    // Runs `due` once `in` has passed on the clock; a shot waiting is replaced.
    void start(SteadyClock::duration in);
    void stop();

private:
    void clockJumped() override;
    void arm();

    SteadyClock& clock_;
    QTimer timer_;
    SteadyClock::time_point at_;
};

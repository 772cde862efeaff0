/*
 * Keeps the due time on the SteadyClock and lets a QTimer wait out what is left of it, worked out
 * anew when the clock jumps.
 */
#include "ClockTimer.h"

#include <algorithm>

ClockTimer::ClockTimer(SteadyClock& clock, std::function<void()> due) : clock_(clock)
{
    timer_.setSingleShot(true);
    QObject::connect(&timer_, &QTimer::timeout, &timer_, std::move(due));
    clock_.watch(*this);
}

ClockTimer::~ClockTimer() { clock_.unwatch(*this); }

void ClockTimer::start(SteadyClock::duration in)
{
    at_ = clock_.now() + in;
    arm();
}

void ClockTimer::stop() { timer_.stop(); }

void ClockTimer::clockJumped()
{
    // On the timer's own thread; dropped with the timer.
    QMetaObject::invokeMethod(&timer_, [this] {
        // A jump must not revive a shot that was stopped or has already run.
        if (timer_.isActive())
            arm();
    });
}

void ClockTimer::arm()
{
    // Rounded up so as not to ask for too short a wait: 1.2 ms left becomes 2 ms, a time already
    // passed 0.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(at_ - clock_.now());
    timer_.start(std::max(left, std::chrono::milliseconds(0)));
}

#pragma once
#include "SteadyClock.h"

#include <atomic>
#include <chrono>

// The steady clock, set ahead by the test: a timer of the player falls due
// as its time is passed, without the time passing.
class SetAheadClock : public SteadyClock {
public:
    time_point now() const override { return std::chrono::steady_clock::now() + duration(ahead_.load()); }

    void setAhead(duration by)
    {
        ahead_ += by.count();
        tellJumped();
    }

private:
    std::atomic<duration::rep> ahead_{0};
};

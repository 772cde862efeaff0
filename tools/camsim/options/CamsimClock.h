#pragma once
#include <chrono>

// camsim's clock, as its answers, its HTTP Date header and its token check
// see it: the machine's clock shifted by --clock-skew, so a client's offset
// correction can be tried.
class CamsimClock {
public:
    using Clock = std::chrono::system_clock;

    explicit CamsimClock(std::chrono::seconds skew = {}) : skew_(skew) {}
    Clock::time_point now() const { return Clock::now() + skew_; }

private:
    std::chrono::seconds skew_;
};

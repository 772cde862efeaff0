#pragma once
#include <chrono>

// How long to wait before trying again after a failure: 1 s, then twice as
// long each time, at most 30 s; back to 1 s once a try succeeds (a lost
// stream shows pictures again, the events' subscription answers a pull).
class RetryDelay {
public:
    std::chrono::seconds next()
    {
        const std::chrono::seconds delay = delay_;
        delay_ = std::min(delay_ * 2, std::chrono::seconds(30));
        return delay;
    }
    void reset() { delay_ = std::chrono::seconds(1); }

private:
    std::chrono::seconds delay_{1};
};

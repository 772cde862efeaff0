#pragma once
#include <chrono>

// Pictures shown per second, counted over whole seconds: the figure changes
// once a second at most, so the status line showing it is not redrawn with
// every picture.
class FrameRate {
public:
    using Clock = std::chrono::steady_clock;

    void count(Clock::time_point now)
    {
        if (counted_ == 0 && perSecond_ == 0)
            since_ = now;
        ++counted_;
        if (now - since_ >= std::chrono::seconds(1)) {
            perSecond_ = counted_;
            counted_ = 0;
            since_ = now;
        }
    }
    // Zero until a whole second has been counted.
    int perSecond() const { return perSecond_; }
    void reset() { *this = {}; }

private:
    Clock::time_point since_;
    int counted_ = 0;
    int perSecond_ = 0;
};

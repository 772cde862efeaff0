#pragma once
#include <chrono>

// Pictures shown per second, counted in whole seconds from the first picture
// on: the figure is the count of the last whole second, so it changes once a
// second at most (the status line showing it is not redrawn with every
// picture), and it is 0 once a whole second has passed without a picture.
class FrameRate {
public:
    using Clock = std::chrono::steady_clock;

    void count(Clock::time_point now)
    {
        if (!started_) {
            started_ = true;
            since_ = now;
        }
        const auto seconds = (now - since_) / std::chrono::seconds(1);
        if (seconds > 0) {
            last_ = seconds == 1 ? counted_ : 0;
            counted_ = 0;
            since_ += std::chrono::seconds(seconds);
        }
        ++counted_;
    }

    // 0 until a whole second has been counted.
    int perSecond(Clock::time_point now) const
    {
        if (!started_)
            return 0;
        const auto seconds = (now - since_) / std::chrono::seconds(1);
        return seconds == 0 ? last_ : seconds == 1 ? counted_ : 0;
    }

    void reset() { *this = {}; }

private:
    bool started_ = false;
    Clock::time_point since_; // start of the second being counted
    int counted_ = 0;         // in that second
    int last_ = 0;            // in the second before it
};

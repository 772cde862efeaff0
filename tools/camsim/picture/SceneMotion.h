#pragma once
#include <chrono>
#include <mutex>
#include <optional>

// When a camera's scene has motion: on a schedule (`--motion EVERY:LASTS`,
// the first motion EVERY after camsim starts, then one every EVERY, each
// lasting LASTS) and whenever a test triggers one. The picture draws a
// moving object while a motion is under way, and the camera's events say so.
// Worked out from the clock when asked; safe to use from any thread.
class SceneMotion {
public:
    using Clock = std::chrono::steady_clock;

    struct Schedule {
        Clock::duration every;
        Clock::duration lasts; // shorter than every
    };

    explicit SceneMotion(std::optional<Schedule> schedule = std::nullopt, Clock::time_point start = Clock::now());

    // A motion from `now` for `lasts`; one under way is extended to end then
    // at the earliest.
    void trigger(Clock::time_point now, Clock::duration lasts);

    // How far the motion under way at `now` has gone, from 0 to below 1;
    // nothing when the scene is still.
    std::optional<double> progress(Clock::time_point now) const;
    bool moving(Clock::time_point now) const { return progress(now).has_value(); }
    // The first time after `now` at which the scene starts or stops moving;
    // nothing when it never will without a trigger.
    std::optional<Clock::time_point> nextChange(Clock::time_point now) const;

private:
    struct Span {
        Clock::time_point begin, end;
    };
    // The scheduled motion under way at `now`, or else the next one.
    std::optional<Span> scheduled(Clock::time_point now) const;
    // The motion under way at `now`, scheduled or triggered.
    std::optional<Span> current(Clock::time_point now) const;

    const std::optional<Schedule> schedule_;
    const Clock::time_point start_;
    mutable std::mutex guard_;
    std::optional<Span> triggered_;
};

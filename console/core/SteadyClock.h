#pragma once
#include <chrono>
#include <mutex>
#include <vector>

// The steady time the player's timers run by: std::chrono::steady_clock, or
// in a test one set ahead at will, so a timer falls due without its time
// passing. What waits on a time of it watches it, to look again as the clock
// jumps ahead.
class SteadyClock {
public:
    using duration = std::chrono::steady_clock::duration;
    using time_point = std::chrono::steady_clock::time_point;

    // Told on the thread that set the clock ahead, until it stops watching.
    class Watcher {
    public:
        virtual void clockJumped() = 0;

    protected:
        ~Watcher() = default;
    };

    SteadyClock() = default;
    SteadyClock(const SteadyClock&) = delete;
    SteadyClock& operator=(const SteadyClock&) = delete;
    virtual ~SteadyClock() = default;

    virtual time_point now() const { return std::chrono::steady_clock::now(); }

    void watch(Watcher& watcher);
    // Once it returns, `watcher` is told nothing more.
    void unwatch(Watcher& watcher);

    // The steady clock itself, which never jumps.
    static SteadyClock& real();

protected:
    void tellJumped();

private:
    std::mutex guard_;
    std::vector<Watcher*> watchers_;
};

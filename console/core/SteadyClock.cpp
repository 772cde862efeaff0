#include "SteadyClock.h"

#include <algorithm>

void SteadyClock::watch(Watcher& watcher)
{
    const std::lock_guard lock(guard_);
    watchers_.push_back(&watcher);
}

void SteadyClock::unwatch(Watcher& watcher)
{
    const std::lock_guard lock(guard_);
    std::erase(watchers_, &watcher);
}

SteadyClock& SteadyClock::real()
{
    static SteadyClock clock;
    return clock;
}

void SteadyClock::tellJumped()
{
    // Under the lock, so a watcher that stops watching is not told meanwhile.
    const std::lock_guard lock(guard_);
    for (Watcher* watcher : watchers_)
        watcher->clockJumped();
}

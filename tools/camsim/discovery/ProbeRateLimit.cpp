/*
 * Keeps for each source the times it was answered in the last second and refuses once there are
 * perSecond_ of them. A refusal adds no time, so a source that keeps asking is answered again as
 * its old times run out.
 */
#include "ProbeRateLimit.h"

#include <utility>

bool ProbeRateLimit::admit(const std::string& source, Clock::time_point now)
{
    const auto window = std::chrono::seconds(1);
    auto found = recent_.find(source);
    if (found == recent_.end()) {
        if (recent_.size() >= MaximumSources)
            forgetQuiet(now);
        if (recent_.size() >= MaximumSources) {
            countDrop(source);
            return false;
        }
        found = recent_.emplace(source, std::deque<Clock::time_point>()).first;
    }
    std::deque<Clock::time_point>& times = found->second;
    // With 4 a second and answers at 0, 0.2, 0.4 and 0.6 s, 0.9 is refused, and at 1.0 the first
    // has aged out.
    while (!times.empty() && now - times.front() >= window)
        times.pop_front();
    if (times.size() >= perSecond_) {
        countDrop(source);
        return false;
    }
    times.push_back(now);
    return true;
}

void ProbeRateLimit::countDrop(const std::string& source)
{
    // By source while the count is small; past that, the rest under one entry.
    ++drops_[drops_.size() < MaximumSources || drops_.count(source) ? source : std::string("others")];
}

std::map<std::string, std::size_t> ProbeRateLimit::takeDrops()
{
    return std::exchange(drops_, {});
}

void ProbeRateLimit::forgetQuiet(Clock::time_point now)
{
    for (auto it = recent_.begin(); it != recent_.end();)
        it = !it->second.empty() && now - it->second.back() < std::chrono::seconds(1) ? std::next(it) : recent_.erase(it);
}

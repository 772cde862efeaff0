#pragma once
#include <chrono>
#include <cstddef>
#include <deque>
#include <map>
#include <string>

// How often each source may be answered: at most `perSecond` datagrams in
// any second, the rest dropped and counted for the log. Sources not heard
// from for a second are forgotten; at most MaximumSources are tracked at
// once, and a new one beyond that is dropped, so a flood of forged source
// addresses costs bounded memory.
class ProbeRateLimit {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::size_t MaximumSources = 4096;

    explicit ProbeRateLimit(std::size_t perSecond) : perSecond_(perSecond) {}

    // Whether a datagram from `source` at `now` may be answered; a refusal
    // is counted against the source.
    bool admit(const std::string& source, Clock::time_point now);
    // The drops counted since the last call, by source, and forgets them.
    std::map<std::string, std::size_t> takeDrops();

private:
    void forgetQuiet(Clock::time_point now);
    void countDrop(const std::string& source);

    const std::size_t perSecond_;
    std::map<std::string, std::deque<Clock::time_point>> recent_; // answered times, newest last
    std::map<std::string, std::size_t> drops_;
};

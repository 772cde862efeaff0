/*
 * Holds what a simulated camera's faults do to it, as end times per kind that are compared with a
 * now the caller passes, so a fault ends by itself. Readers and changers share the state under
 * guard_. SilentFrames stands apart: it notes frame indexes in runs and answers for them in rising
 * order.
 */
#include "CameraFaults.h"

#include <random>

namespace {

std::uint32_t newBootIdentity()
{
    // One generator serves the whole process, and drawing changes it, so the mutex covers it.
    static std::mt19937 draw{std::random_device{}()};
    static std::mutex guard;
    const std::lock_guard lock(guard);
    return draw();
}

} // namespace

CameraFaults::CameraFaults(Clock::time_point booted)
    : booted_(booted), bootTime_(std::chrono::system_clock::now() - (Clock::now() - booted)), boot_(newBootIdentity())
{
}

std::uint64_t CameraFaults::frameAt(int fps, Clock::time_point now) const
{
    const std::lock_guard lock(guard_);
    if (now <= booted_)
        return 0;
    const auto since = std::chrono::duration_cast<std::chrono::nanoseconds>(now - booted_).count();
    // Counted from the boot and rounded down: 1.5 s at 25 fps gives 37. Multiplying before
    // dividing keeps the part of a second.
    return static_cast<std::uint64_t>(since) * static_cast<std::uint64_t>(fps) / 1'000'000'000ULL;
}

std::uint32_t CameraFaults::boot() const
{
    const std::lock_guard lock(guard_);
    return boot_;
}

std::chrono::system_clock::time_point CameraFaults::bootTime() const
{
    const std::lock_guard lock(guard_);
    return bootTime_;
}

bool CameraFaults::active(FaultKind kind, Clock::time_point now) const
{
    const std::lock_guard lock(guard_);
    return now < until_[static_cast<std::size_t>(kind)];
}

bool CameraFaults::unreachable(Clock::time_point now) const
{
    return active(FaultKind::Reboot, now) || active(FaultKind::NetworkCut, now);
}

bool CameraFaults::silent(Clock::time_point now) const
{
    return unreachable(now) || active(FaultKind::Stall, now);
}

std::chrono::seconds CameraFaults::clockShift(Clock::time_point now) const
{
    const std::lock_guard lock(guard_);
    return now < until_[static_cast<std::size_t>(FaultKind::ClockJump)] ? clockShift_ : std::chrono::seconds(0);
}

std::optional<std::pair<int, int>> CameraFaults::mainSize(Clock::time_point now) const
{
    const std::lock_guard lock(guard_);
    if (now >= until_[static_cast<std::size_t>(FaultKind::StreamChange)])
        return std::nullopt;
    return mainSize_;
}

void CameraFaults::begin(const FaultRequest& request, Clock::time_point now)
{
    const std::lock_guard lock(guard_);
    until_[static_cast<std::size_t>(request.kind)] = now + std::chrono::seconds(request.seconds);
    if (request.kind == FaultKind::ClockJump)
        clockShift_ = std::chrono::seconds(request.values.at("by"));
    if (request.kind == FaultKind::StreamChange)
        mainSize_ = {static_cast<int>(request.values.at("width")), static_cast<int>(request.values.at("height"))};
}

void CameraFaults::rebootAt(Clock::time_point at)
{
    const auto boot = newBootIdentity();
    const std::lock_guard lock(guard_);
    booted_ = at;
    // The wall time of a moment on the steady clock, which has no date of its own; at may lie
    // ahead, and frameAt gives 0 until then.
    bootTime_ = std::chrono::system_clock::now() + std::chrono::duration_cast<std::chrono::system_clock::duration>(
                                                      at - Clock::now());
    boot_ = boot;
}

void SilentFrames::mark(std::uint64_t index)
{
    const std::lock_guard lock(guard_);
    // Runs are half open: marking 5, 6 and 9 gives 5 to 7 and 9 to 10.
    if (!runs_.empty() && runs_.back().second == index)
        ++runs_.back().second;
    else
        runs_.emplace_back(index, index + 1);
}

bool SilentFrames::take(std::uint64_t index)
{
    const std::lock_guard lock(guard_);
    // Runs that end at or before index are dropped for good, so indexes must be asked for in
    // rising order.
    while (!runs_.empty() && runs_.front().second <= index)
        runs_.pop_front();
    return !runs_.empty() && runs_.front().first <= index;
}

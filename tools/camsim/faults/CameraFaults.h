#pragma once
#include "FaultKind.h"

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <utility>

class TruthFile;

// The faults under way at one camera and what they change, asked by its
// stream, its ONVIF side and its login from any thread. Also keeps the
// camera's count of frames: frame n of a profile is the one due n/fps
// seconds after the camera booted (camsim's start, or a reboot's end),
// whether anyone watches or not.
class CameraFaults {
public:
    using Clock = std::chrono::steady_clock;

    explicit CameraFaults(Clock::time_point booted = Clock::now());

    // The frame due at `now` at `fps` frames a second, and which boot counts it.
    std::uint64_t frameAt(int fps, Clock::time_point now = Clock::now()) const;
    std::uint32_t boot() const;
    // When the camera booted, on the machine's clock.
    std::chrono::system_clock::time_point bootTime() const;

    bool active(FaultKind kind, Clock::time_point now = Clock::now()) const;
    // Nothing reaches the camera, nor leaves it: reboot or network cut.
    bool unreachable(Clock::time_point now = Clock::now()) const;
    // Its streams send nothing, their sessions stay: stall, network cut.
    bool silent(Clock::time_point now = Clock::now()) const;
    bool frozen(Clock::time_point now = Clock::now()) const { return active(FaultKind::Freeze, now); }
    bool loginRefused(Clock::time_point now = Clock::now()) const { return active(FaultKind::PasswordChange, now); }
    // How far the camera's clock is off camsim's.
    std::chrono::seconds clockShift(Clock::time_point now = Clock::now()) const;
    // The main profile's picture size while a stream change lasts.
    std::optional<std::pair<int, int>> mainSize(Clock::time_point now = Clock::now()) const;

    // The controller's side.
    void begin(const FaultRequest& request, Clock::time_point now);
    // The camera boots again at `at`: its count starts over from 0.
    void rebootAt(Clock::time_point at);

    // The number of the last frame of each profile the stream sent.
    std::array<std::atomic<std::int64_t>, 2> lastSent{{-1, -1}};
    TruthFile* truth = nullptr; // none in a camera without a truth file

private:
    mutable std::mutex guard_;
    std::array<Clock::time_point, FaultKindCount> until_{};
    std::chrono::seconds clockShift_{0};
    std::pair<int, int> mainSize_{0, 0};
    Clock::time_point booted_;
    std::chrono::system_clock::time_point bootTime_;
    std::uint32_t boot_;
};

// Which frames of one stream a silence swallows: marked as they are drawn,
// taken as their encoded form passes on the way out, in the same order.
class SilentFrames {
public:
    void mark(std::uint64_t index);
    // Whether the frame at `index` is swallowed; forgets everything before it.
    bool take(std::uint64_t index);

private:
    std::mutex guard_;
    std::deque<std::pair<std::uint64_t, std::uint64_t>> runs_; // [first, end)
};

#pragma once
#include "FrameStamp.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// A fault as the truth file tells it: camera, kind and its span on camsim's clock.
struct TruthFault {
    int camera = 0; // from 1
    std::string kind;
    std::int64_t startMs = 0;
    std::int64_t endMs = 0;
};

// An RTSP session's start as the truth file tells it.
struct TruthSession {
    int camera = 0;
    std::int64_t clockMs = 0;
    std::uint64_t first = 0; // its first frame
};

struct Truth {
    std::vector<TruthFault> faults;
    std::vector<TruthSession> sessions;
};

// The faults and session starts of a truth file (other lines are skipped).
// Throws std::runtime_error when the file cannot be read.
Truth readTruth(const std::string& file);

// Gives stamps read from pictures (no clock of their own) the clock their
// frame number had, counted from the start of the camera's latest session
// that began by the boot's first frame in the recording.
void clockFromSessions(std::vector<FrameStamp>& stamps, const std::vector<TruthSession>& sessions);

// A run of frames: missing (a gap), repeated or out of order.
struct FrameRun {
    std::uint64_t first = 0;
    std::uint64_t last = 0;
    std::uint64_t frames = 0;
    double seconds = 0;
    std::optional<std::string> fault; // a gap's, with a truth file
};

struct AuditResult {
    std::vector<FrameRun> gaps, repeated, outOfOrder;
    std::uint64_t frames = 0;
    std::uint64_t missing = 0;
    std::uint64_t repeatedFrames = 0;
    std::uint64_t outOfOrderFrames = 0;
    std::uint64_t unexplained = 0;
};

// Judges the stamps of one camera's recording, in the order the recording
// holds them: frames missing between the numbers received (and, after a
// reboot, from 0 to the first received), frames received twice, frames
// older than one already received. With `faults`, each gap names the fault
// of its camera whose span overlaps the gap's the most.
AuditResult auditFrames(const std::vector<FrameStamp>& stamps, const std::vector<TruthFault>& faults);

// The findings, one JSON object a line, and the summary last.
std::string auditLines(const AuditResult& result);

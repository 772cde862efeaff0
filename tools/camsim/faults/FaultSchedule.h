#pragma once
#include "FaultKind.h"

#include <string>
#include <vector>

// A fault planned at camsim's start: `AT CAMERA KIND SECONDS [NAME=VALUE...]
// [every PERIOD]`, AT and PERIOD in seconds from camsim's start, CAMERA from
// 1. Blank lines and lines starting with '#' are skipped.
struct PlannedFault {
    int at = 0;     // seconds
    int every = 0;  // 0: once
    FaultRequest request;
};

inline constexpr std::size_t LongestScheduleLine = 1024;
inline constexpr std::size_t MostPlannedFaults = 10000;
inline constexpr int LatestPlannedSecond = 7 * 86400;

// Throws std::invalid_argument naming the line number for a malformed line.
std::vector<PlannedFault> readFaultSchedule(const std::string& text, int cameras);
// The same from a file; throws std::runtime_error when it cannot be read.
std::vector<PlannedFault> readFaultScheduleFile(const std::string& file, int cameras);

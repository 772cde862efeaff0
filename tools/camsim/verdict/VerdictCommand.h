#pragma once
#include <ostream>
#include <string>
#include <vector>

// camsim verdict LOG [--truth FILE] [--junit FILE] [--sessions-per-profile K]
// [--tries-per-second N] [--snapshot-seconds S]: judges each client of each
// camera in camsim's log. Exit status 0 when no rule FAILED, 1 when one did,
// 2 for bad input (said on `err` with the file, line and column).
int runVerdict(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

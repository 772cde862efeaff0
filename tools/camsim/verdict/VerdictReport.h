#pragma once
#include "RecorderRules.h"

#include <ostream>

// The verdict as text: a line per rule of each client and camera, FAILED
// ones followed by the log lines that show it.
void writeVerdictText(std::ostream& out, const std::vector<ClientVerdict>& verdicts);

// The verdict as JUnit XML: a test suite per client and camera, a test case
// per rule; FAILED as a failure carrying the log lines, NOT SEEN as skipped.
void writeVerdictJunit(std::ostream& out, const std::vector<ClientVerdict>& verdicts);

const char* outcomeName(Outcome outcome);

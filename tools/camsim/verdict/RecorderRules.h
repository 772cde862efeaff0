#pragma once
#include "CamsimLogFile.h"

#include <string>
#include <vector>

enum class Outcome { Passed, Failed, NotSeen };

// What the rules allow; the defaults are what a camera of camsim's kind
// expects of a recorder.
struct RuleLimits {
    int sessionsPerProfile = 1;    // RTSP sessions of one client on one stream at once
    int triesPerSecond = 5;        // failed requests and session starts in any second
    double snapshotSeconds = 1.0;  // least time between two snapshots of one client
    std::string profile;           // the stream profile the recorder was told to record; empty: none told
};

struct RuleResult {
    std::string rule;
    Outcome outcome = Outcome::NotSeen;
    std::string reason;                  // why it failed
    std::vector<const LogRecord*> lines; // the lines that show it
};

// One client's treatment of one camera.
struct ClientVerdict {
    std::string client;
    int camera = 0;
    std::vector<RuleResult> results; // one per rule, in the order of recorderRules()
};

// The rules' names, in the order every verdict gives them.
const std::vector<std::string>& recorderRules();

// How long after a fault's end its reconnects are still judged as its own.
inline constexpr long long FaultGraceMs = 2000;

// Judges every client and camera the log names, in order of camera, then
// client. Given camsim's truth, reconnects are judged over each fault's span,
// and subscriptions and sessions a fault ended are not held against the
// client. The records must outlive the verdicts.
std::vector<ClientVerdict> judgeRecorders(const std::vector<LogRecord>& records, const RuleLimits& limits,
                                          const std::vector<FaultSpan>* truth = nullptr);

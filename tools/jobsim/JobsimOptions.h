#pragma once
#include <map>
#include <optional>
#include <string>
#include <vector>

// The command line of jobsim.
struct JobsimOptions {
    int port = -1;
    std::string dbFile;   // empty: an in-memory database
    std::string logFile;  // empty: no log
    // Command or job name -> message type to answer with ("none" for no type).
    std::map<std::string, std::string> refusals;
    int delayMs = 0;
    // The alarm listener's port: 8001 by default, 0 for a free one, none when off.
    std::optional<int> alarmPort = 8001;
    // How long the alarm listener serves one connection at most.
    int alarmTimeoutMs = 30000;
    bool help = false;
};

// Throws std::invalid_argument with a readable reason for a bad command line.
JobsimOptions parseJobsimOptions(const std::vector<std::string>& args);
std::string jobsimUsage();

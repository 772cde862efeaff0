#pragma once
#include <string>
#include <utility>
#include <vector>

// One request as jobsim's --log recorded it.
struct LoggedRequest {
    using Values = std::vector<std::pair<std::string, std::string>>;
    std::string msgtype;
    std::string job;
    std::string command;
    Values values;   // the wrapper's own values (the nested message left out)
    Values inner;    // the values of the nested message (Parameter or JobKovMsg)
    std::string innerValue(const std::string& name) const;
};

// Every request logged so far, oldest first.
std::vector<LoggedRequest> readJobsimLog(const std::string& path);
// The commands (device commands and jobs) logged so far, in order.
std::vector<std::string> loggedCommands(const std::string& path);

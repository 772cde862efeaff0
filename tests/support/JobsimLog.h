#pragma once
#include <string>
#include <utility>
#include <vector>

inline constexpr const char* NestedMessage = "<nested message>";

// One request as jobsim's --log recorded it.
struct LoggedRequest {
    using Values = std::vector<std::pair<std::string, std::string>>;
    std::string msgtype;
    std::string job;
    std::string command;
    Values attributes;      // the wrapper's root attributes
    Values values;          // the wrapper's own values, the nested message as NestedMessage
    Values innerAttributes; // the root attributes of the nested message (Parameter or JobKovMsg)
    Values inner;           // the values of the nested message
    std::string innerValue(const std::string& name) const;
};

// Every request logged so far, oldest first.
std::vector<LoggedRequest> readJobsimLog(const std::string& path);

#pragma once
#include "JobsimOptions.h"
#include "KovMessage.h"
#include "PresetStore.h"
#include "RequestLog.h"

#include <array>
#include <map>
#include <mutex>
#include <string>

// Reads one request, runs its job or device command and composes the reply.
// Never throws for bad input: such a request is answered with type "S".
class JobSimulator {
public:
    JobSimulator(const JobsimOptions& options, PresetStore& presets, RequestLog& log);

    std::string answer(const std::string& requestText);

private:
    // What jobsim remembers of one device, by node key.
    struct Device {
        bool digitalOutput = false;
        std::map<std::string, std::string> picture{{"Contrast", "0"}, {"Hue", "0"},         {"Bright", "0"},
                                                   {"Saturation", "0"}, {"Compression", "5"}, {"Rotation", "0"}};
        std::array<std::string, 20> presetNames;
        int currentPreset = 0;
        std::string patrolList;
    };

    void runJob(const std::string& job, const std::string& command, const KovMessage& message, KovWriter& reply);
    void runDeviceCommand(const std::string& command, const KovMessage& message, KovWriter& reply);

    const std::map<std::string, std::string> refusals_;
    PresetStore& presets_;
    RequestLog& log_;
    std::mutex mutex_;
    std::map<std::string, Device> devices_;
};

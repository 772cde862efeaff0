#include "JobsimProcess.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <stdexcept>

JobsimProcess::JobsimProcess(const std::vector<std::string>& options)
{
    std::vector<std::string> args{"--port", "0"};
    args.insert(args.end(), options.begin(), options.end());
    // Tests run side by side: none may take the alarm port of the machine.
    if (std::find(options.begin(), options.end(), "--alarm-port") == options.end())
        args.insert(args.end(), {"--alarm-port", "none"});

    child_ = std::make_unique<WatchedChild>("jobsim", JOBSIM_PATH, args);
    // jobsim prints its ports once it listens, the job server's last.
    FILE* stream = fdopen(child_->takeOutput(), "r");
    char line[256] = {};
    bool announced = false;
    while (!announced && std::fgets(line, sizeof line, stream) != nullptr) {
        std::sscanf(line, "alarm listener on 127.0.0.1:%d", &alarmPort_);
        announced = std::sscanf(line, "jobsim listening on 127.0.0.1:%d", &port_) == 1;
        if (!announced)
            startLines_.emplace_back(line, std::strcspn(line, "\n"));
    }
    std::fclose(stream);
    if (!announced) {
        child_->kill();
        throw std::runtime_error("jobsim did not start");
    }
}

JobsimProcess::~JobsimProcess() = default;

void JobsimProcess::kill()
{
    child_->kill();
}

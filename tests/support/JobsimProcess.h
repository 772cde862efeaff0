#pragma once
#include <string>
#include <sys/types.h>
#include <vector>

// jobsim started as a child process on a free loopback port; stopped when
// the object goes.
class JobsimProcess {
public:
    explicit JobsimProcess(const std::vector<std::string>& options = {});
    ~JobsimProcess();
    JobsimProcess(const JobsimProcess&) = delete;
    JobsimProcess& operator=(const JobsimProcess&) = delete;

    int port() const { return port_; }
    // Ends jobsim at once, as a crash would (SIGKILL), and waits for it.
    void kill();

private:
    pid_t pid_ = -1;
    int port_ = 0;
};

#pragma once
#include "WatchedChild.h"

#include <memory>
#include <string>
#include <sys/types.h>
#include <vector>

// jobsim started as a child process on a free loopback port; stopped when
// the object goes. Its alarm listener is off unless the options ask for one
// ("--alarm-port 0" gives it a free port too). Watched as WatchedChild says:
// a stop it does not finish in time fails the test.
class JobsimProcess {
public:
    explicit JobsimProcess(const std::vector<std::string>& options = {});
    ~JobsimProcess();
    JobsimProcess(const JobsimProcess&) = delete;
    JobsimProcess& operator=(const JobsimProcess&) = delete;

    pid_t pid() const { return child_->pid(); }
    // How many threads jobsim has now.
    int threads() const { return child_->threads(); }
    int port() const { return port_; }
    // The alarm listener's port; 0 when it has none.
    int alarmPort() const { return alarmPort_; }
    // What jobsim printed before it said it listens, each line without its end.
    const std::vector<std::string>& startLines() const { return startLines_; }
    // Ends jobsim at once, as a crash would (SIGKILL), and waits for it.
    void kill();

private:
    std::unique_ptr<WatchedChild> child_;
    int port_ = 0;
    int alarmPort_ = 0;
    std::vector<std::string> startLines_;
};

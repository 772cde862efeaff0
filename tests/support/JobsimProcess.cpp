#include "JobsimProcess.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <stdexcept>

extern char** environ;

JobsimProcess::JobsimProcess(const std::vector<std::string>& options)
{
    std::vector<std::string> args{JOBSIM_PATH, "--port", "0"};
    args.insert(args.end(), options.begin(), options.end());
    // Tests run side by side: none may take the alarm port of the machine.
    if (std::find(options.begin(), options.end(), "--alarm-port") == options.end())
        args.insert(args.end(), {"--alarm-port", "none"});
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);

    int out[2];
    if (pipe(out) != 0)
        throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    const int spawned = posix_spawn(&pid_, JOBSIM_PATH, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (spawned != 0) {
        close(out[0]);
        throw std::runtime_error("cannot start " JOBSIM_PATH);
    }
    // jobsim prints its ports once it listens, the job server's last.
    FILE* stream = fdopen(out[0], "r");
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
        ::kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        throw std::runtime_error("jobsim did not start");
    }
}

JobsimProcess::~JobsimProcess()
{
    if (pid_ <= 0)
        return;
    ::kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
}

void JobsimProcess::kill()
{
    if (pid_ <= 0)
        return;
    ::kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
}

#pragma once
#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

// A program that runs until it is stopped (the virtual display, the viewer),
// started beside the benchmark with its standard output piped to it and
// stopped by a signal when the object goes.
class StoppedProgram {
public:
    // `args`: the program's path or name (looked up in PATH) first.
    explicit StoppedProgram(const std::vector<std::string>& args);
    ~StoppedProgram();
    StoppedProgram(const StoppedProgram&) = delete;
    StoppedProgram& operator=(const StoppedProgram&) = delete;

    pid_t pid() const { return pid_; }
    // The next line it writes, without its end; nothing at its end or once
    // `limit` has passed.
    std::string readLine(std::chrono::milliseconds limit);
    // SIGINT (the viewer then ends its pipeline as on Ctrl-C), SIGKILL when
    // it has not ended within five seconds.
    void stop();

private:
    pid_t pid_ = -1;
    int out_ = -1;
    std::string pending_;
};

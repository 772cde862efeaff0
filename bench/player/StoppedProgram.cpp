/*
 * Starts a program with posix_spawnp, its standard output on a pipe, hands that output out a line
 * at a time under a time limit, and ends the program by signal. The constructor leaves either a
 * child and the pipe's read end, or an exception. stop() resets pid_ once the child is reaped, so
 * the destructor may call it again.
 */
#include "StoppedProgram.h"

#include "ChildProgram.h"

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>
#include <thread>

extern char** environ;

StoppedProgram::StoppedProgram(const std::vector<std::string>& args)
{
    int out[2];
    if (pipe(out) != 0)
        throw std::runtime_error("pipe failed");
    std::vector<char*> argv;
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    const int spawned = posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // While the parent held this write end, read() could never report the end of the output.
    close(out[1]);
    if (spawned != 0) {
        close(out[0]);
        pid_ = -1;
        throw std::runtime_error("cannot start " + args.front());
    }
    out_ = out[0];
}

StoppedProgram::~StoppedProgram()
{
    stop();
    if (out_ >= 0)
        close(out_);
}

std::string StoppedProgram::readLine(std::chrono::milliseconds limit)
{
    // Fixed once, so pieces of an unfinished line cannot stretch the wait.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        if (auto line = takeLine(pending_))
            return *line;
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd ready{out_, POLLIN, 0};
        char buffer[4096];
        ssize_t n = 0;
        // Timeout, end of output and failure all give an empty string; an unfinished line stays in
        // pending_ for a later call.
        if (left.count() <= 0 || poll(&ready, 1, static_cast<int>(left.count())) <= 0
            || (n = read(out_, buffer, sizeof buffer)) <= 0)
            return {};
        pending_.append(buffer, static_cast<std::size_t>(n));
    }
}

void StoppedProgram::stop()
{
    if (pid_ <= 0)
        return;
    kill(pid_, SIGINT);
    for (int tries = 0; tries < 100; ++tries) {
        if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
            pid_ = -1;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
}

#pragma once
#include <sys/types.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

// A stand-in (camsim, jobsim) run as a tied child and watched while it runs:
// - its standard error is read on a thread of its own, so the child never
//   blocks on it, and kept up to KeptBytes; shown when the test has failed
//   by the time the child ends;
// - a GLib or GStreamer critical it prints ("GLib-GIO-CRITICAL **: ...")
//   fails the running test at once with the lines up to it, and the child
//   is killed: one such critical may be followed by the same one in a loop;
// - told to stop, it must end within StopLimit, or the test fails naming it
//   and it is killed.
// Outside a running test (a benchmark) the failures are printed instead.
class WatchedChild {
public:
    static constexpr std::chrono::seconds StopLimit{5};
    static constexpr std::size_t KeptBytes = 1 << 20;

    // `name` names the child in failures. Its standard output goes to a pipe
    // whose reading end takeOutput() hands over. Throws std::runtime_error
    // when it cannot start.
    WatchedChild(std::string name, const std::string& program, const std::vector<std::string>& args);
    ~WatchedChild();
    WatchedChild(const WatchedChild&) = delete;
    WatchedChild& operator=(const WatchedChild&) = delete;

    pid_t pid() const { return pid_; }
    // The reading end of the child's standard output, for the caller to close.
    int takeOutput() { return std::exchange(out_, -1); }
    // How many threads the child has now, as /proc counts them; -1 when it has ended.
    int threads() const;
    // Whether the child has ended (by itself or killed) within `limit`.
    bool endsWithin(std::chrono::milliseconds limit) const;
    // SIGTERM, then at most StopLimit for it to end; returns its exit status
    // (128 + the signal when one ended it); -1 when it was ended before.
    int stop();
    // SIGKILL, as a crash would end it; returns its exit status as stop() does.
    int kill();
    // What it printed on standard error so far, at most KeptBytes of it.
    std::string errorText() const;

private:
    void readErrors(int fd);
    void keep(const std::string& line);
    void signal(int number) const;
    int reap();

    std::string name_;
    pid_t pid_ = -1;
    int out_ = -1;
    int pidfd_ = -1; // signals go through it: the pid may be taken by another process once reaped
    mutable std::mutex keptGuard_;
    std::string kept_;
    std::size_t dropped_ = 0;
    bool critical_ = false;
    std::thread reader_;
};

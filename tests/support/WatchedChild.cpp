/*
 * Runs a child with both outputs on pipes and watches it through a pidfd. A reader thread collects
 * standard error line by line and kills the child at its first critical, while the owner ends it
 * through stop or kill, which both finish in reap. reap collects the exit status, joins the reader
 * and resets the pid, after which stop and kill just return -1. The kept text is shared under
 * keptGuard_; pidfd_ is used by both threads and stays open until the reader is joined.
 */
#include "WatchedChild.h"

#include "TiedChild.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iostream>
#include <stdexcept>

namespace {

// A line longer than this is taken as it is, so a child printing no line end
// cannot make the reader hold an unbounded line.
constexpr std::size_t LongestLine = 64 * 1024;
// How many lines up to a critical its failure shows.
constexpr std::size_t CriticalLines = 20;

// GLib's criticals, whatever their domain: "GLib-CRITICAL **", "GStreamer-CRITICAL **",
// "** (camsim:12): CRITICAL **".
bool isCritical(const std::string& line)
{
    return line.find("CRITICAL **") != std::string::npos;
}

void fail(const std::string& message)
{
    if (testing::UnitTest::GetInstance()->current_test_suite() != nullptr)
        ADD_FAILURE() << message;
    else
        std::cerr << "failure: " << message << std::endl;
}

// The last `count` lines of `text`, which ends with a line end.
std::string lastLines(const std::string& text, std::size_t count)
{
    // Starts at the final line end and steps back one line end per round. For "a\nb\nc\n" and a
    // count of 2, start goes 5, 3, 1 and the result is "b\nc\n"; with too few lines the whole text
    // is returned.
    std::size_t start = text.empty() ? 0 : text.size() - 1;
    for (std::size_t k = 0; k < count; ++k) {
        const std::size_t previous = start == 0 ? std::string::npos : text.rfind('\n', start - 1);
        if (previous == std::string::npos)
            return text;
        start = previous;
    }
    return text.substr(start + 1);
}

} // namespace

WatchedChild::WatchedChild(std::string name, const std::string& program, const std::vector<std::string>& args)
    : name_(std::move(name))
{
    int out[2], err[2];
    // Close-on-exec keeps these ends out of other children the tests start, which could otherwise
    // hold the pipe open after this child has gone.
    if (::pipe2(out, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    if (::pipe2(err, O_CLOEXEC) != 0) {
        ::close(out[0]);
        ::close(out[1]);
        throw std::runtime_error("pipe failed");
    }
    try {
        pid_ = startTiedChild(program, args, out[1], err[1]);
    } catch (...) {
        for (const int fd : {out[0], out[1], err[0], err[1]})
            ::close(fd);
        throw;
    }
    ::close(out[1]);
    ::close(err[1]);
    out_ = out[0];
    // The child has not been reaped yet, so even if it has already ended its pid cannot belong to
    // another process here.
    pidfd_ = static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0));
    if (pidfd_ < 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        ::close(out_);
        ::close(err[0]);
        throw std::runtime_error("cannot watch " + name_ + ": no pidfd");
    }
    // Started last, because the reader polls pidfd_ from its first round. It takes over err[0] and
    // closes it when done.
    reader_ = std::thread([this, fd = err[0]] { readErrors(fd); });
}

WatchedChild::~WatchedChild()
{
    stop();
}

bool WatchedChild::endsWithin(std::chrono::milliseconds limit) const
{
    if (pid_ <= 0)
        return true;
    // A pidfd turns readable when the process ends, and polling it does not reap the child, so the
    // exit status is left for reap.
    pollfd ended{pidfd_, POLLIN, 0};
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        // Rounded up so that 0.4 ms left polls for 1 ms instead of giving up early. The deadline
        // is fixed, so a poll interrupted by a signal resumes with what remains; once it has
        // passed, 0 makes a last check without waiting.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        const int ready = ::poll(&ended, 1, static_cast<int>(std::max<long long>(left.count(), 0)));
        if (ready > 0)
            return true;
        if (ready == 0 || errno != EINTR)
            return false;
    }
}

int WatchedChild::stop()
{
    // Lets the destructor call stop after the child was already stopped or killed.
    if (pid_ <= 0)
        return -1;
    signal(SIGTERM);
    if (!endsWithin(StopLimit)) {
        fail(name_ + " (pid " + std::to_string(pid_) + ") did not end within "
             + std::to_string(StopLimit.count()) + " s of SIGTERM; killed");
        signal(SIGKILL);
    }
    return reap();
}

int WatchedChild::kill()
{
    if (pid_ <= 0)
        return -1;
    signal(SIGKILL);
    return reap();
}

int WatchedChild::threads() const
{
    std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
    // The number follows the 8 characters of "Threads:", and stoi skips the blank space before it.
    for (std::string line; pid_ > 0 && std::getline(status, line);)
        if (line.rfind("Threads:", 0) == 0)
            return std::stoi(line.substr(8));
    return -1;
}

std::string WatchedChild::errorText() const
{
    const std::lock_guard lock(keptGuard_);
    return kept_;
}

void WatchedChild::signal(int number) const
{
    ::syscall(SYS_pidfd_send_signal, pidfd_, number, nullptr, 0);
}

int WatchedChild::reap()
{
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    // The join comes before closing pidfd_, which the reader polls and may signal through. It also
    // comes before the failure check below, so a critical found in the last output still counts
    // and kept_ is complete.
    reader_.join();
    ::close(pidfd_);
    if (out_ >= 0)
        ::close(out_);
    out_ = -1;
    pid_ = -1;
    pidfd_ = -1;
    if (testing::Test::HasFailure()) {
        const std::lock_guard lock(keptGuard_);
        std::cerr << "---- " << name_ << "'s standard error (" << kept_.size() << " bytes kept, " << dropped_
                  << " more dropped) ----\n"
                  << kept_ << "---- end of " << name_ << "'s standard error ----" << std::endl;
    }
    // A child ended by SIGKILL (9) gives 137, one ended by SIGTERM (15) gives 143.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

void WatchedChild::readErrors(int fd)
{
    // Reads until the child's end: then what it left in the pipe, without
    // waiting for a process it started that may hold the pipe still.
    pollfd watched[2] = {{fd, POLLIN, 0}, {pidfd_, POLLIN, 0}};
    std::string line;
    char buffer[4096];
    bool ended = false;
    for (;;) {
        if (!ended && ::poll(watched, 2, -1) < 0 && errno != EINTR)
            break;
        // From here on poll is skipped and reads no longer block: they drain what is left in the
        // pipe, and an empty pipe then fails the read and ends the loop.
        if (!ended && watched[1].revents != 0) {
            ended = true;
            ::fcntl(fd, F_SETFL, O_NONBLOCK);
        }
        if (!ended && watched[0].revents == 0)
            continue;
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got <= 0) {
            if (got < 0 && errno == EINTR)
                continue;
            break;
        }
        for (ssize_t k = 0; k < got; ++k) {
            line += buffer[k];
            if (buffer[k] == '\n' || line.size() >= LongestLine) {
                keep(line);
                line.clear();
            }
        }
    }
    // An unfinished last line is given a line end, which lastLines counts on.
    if (!line.empty())
        keep(line + "\n");
    ::close(fd);
}

void WatchedChild::keep(const std::string& line)
{
    std::string firstLines;
    {
        const std::lock_guard lock(keptGuard_);
        // The min keeps the subtraction from wrapping below zero. With 10 bytes of room, a line of
        // 30 has 10 kept and 20 counted as dropped.
        const std::size_t room = KeptBytes - std::min(kept_.size(), KeptBytes);
        kept_.append(line, 0, room);
        dropped_ += line.size() - std::min(room, line.size());
        // The first critical alone is reported; later lines are still kept while the child is
        // dying.
        if (critical_ || !isCritical(line))
            return;
        critical_ = true;
        // Past the bound the critical line itself was not kept.
        firstLines = room >= line.size() ? lastLines(kept_, CriticalLines) : line;
    }
    // Reported after keptGuard_ is released, so errorText is not held up meanwhile. If reap has
    // already collected the child, the pidfd still stands for that process and the signal reaches
    // no other.
    fail(name_ + " printed a critical; killed. Its standard error up to it:\n" + firstLines);
    signal(SIGKILL);
}

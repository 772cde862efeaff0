/*
 * Runs child programs over a pair of pipes and measures their output, exit status, peak memory and
 * processor use. The constructor forks, write() and readLine() talk to the child, and finish()
 * closes its input, drains its output and reaps it, in that order. readLine() and finish() share
 * pending_, so output read beyond a line is not lost.
 */
#include "ChildProgram.h"

#include "MonotonicClock.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <utility>

ChildProgram::ChildProgram(const std::vector<std::string>& args)
{
    int out[2], in[2];
    if (pipe(out) != 0)
        return;
    if (pipe(in) != 0) {
        close(out[0]);
        close(out[1]);
        return;
    }
    // Read before fork(), so a time counted from it includes process creation and exec.
    startedMs_ = monotonicMilliseconds();
    pid_ = fork();
    if (pid_ == 0) {
        dup2(out[1], STDOUT_FILENO);
        dup2(in[0], STDIN_FILENO);
        close(out[0]);
        close(in[1]);
        std::vector<char*> argv;
        for (const std::string& arg : args)
            argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        // Reached only when execv fails; _exit skips the exit handlers and stdio buffers copied
        // from the parent, and 127 makes finish() report failure.
        _exit(127);
    }
    close(out[1]);
    close(in[0]);
    out_ = out[0];
    in_ = in[1];
}

ChildProgram::~ChildProgram()
{
    if (pid_ > 0)
        finish();
}

std::optional<std::string> takeLine(std::string& pending)
{
    const std::size_t end = pending.find('\n');
    if (end == std::string::npos)
        return std::nullopt;
    std::string line = pending.substr(0, end);
    pending.erase(0, end + 1);
    return line;
}

void ChildProgram::write(const std::string& text)
{
    // A child that went early reads nothing and fails on its own.
    if (in_ >= 0) {
        [[maybe_unused]] const ssize_t written = ::write(in_, text.data(), text.size());
    }
}

std::string ChildProgram::readLine()
{
    for (;;) {
        if (auto line = takeLine(pending_))
            return *line;
        char buffer[256];
        const ssize_t n = out_ >= 0 ? read(out_, buffer, sizeof buffer) : 0;
        if (n <= 0)
            return std::exchange(pending_, {});
        pending_.append(buffer, static_cast<std::size_t>(n));
    }
}

ChildRun ChildProgram::finish()
{
    ChildRun run;
    if (pid_ <= 0)
        return run;
    // A child that reads its input to the end can exit only after this close; the loop below would
    // otherwise wait for ever.
    if (in_ >= 0)
        close(std::exchange(in_, -1));
    run.out = std::exchange(pending_, {});
    char buffer[256];
    for (ssize_t n; out_ >= 0 && (n = read(out_, buffer, sizeof buffer)) > 0;)
        run.out.append(buffer, static_cast<std::size_t>(n));
    if (out_ >= 0)
        close(std::exchange(out_, -1));
    // Reaped only after the output is drained, since a child blocked on a full pipe would never
    // exit. pid_ becomes -1 here, so a second finish() returns a default ChildRun.
    rusage usage{};
    wait4(std::exchange(pid_, -1), &run.status, 0, &usage);
    run.succeeded = WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0;
    run.peakKiB = usage.ru_maxrss;
    run.startedMs = startedMs_;
    return run;
}

ChildRun runChild(const std::vector<std::string>& args, const std::string& input)
{
    ChildProgram child(args);
    child.write(input);
    return child.finish();
}

double processorMs(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::istringstream fields(text.substr(text.rfind(')') + 2)); // the name may hold blanks
    std::string field;
    // The text begins at field 3, the state. Eleven reads skip fields 3 to 13, leaving 14 and 15,
    // user and system time in clock ticks: at 100 ticks a second, 250 ticks give 2500 ms.
    for (int i = 3; i < 14; ++i)
        fields >> field;
    long long user = 0, system = 0;
    fields >> user >> system;
    return static_cast<double>(user + system) * 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
}

void waitUntilIdle(pid_t pid)
{
    // A child still busy after this long has work of its own (a session
    // left open): the run fails rather than wait for ever.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (double last = processorMs(pid); std::chrono::steady_clock::now() < limit;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        const double now = processorMs(pid);
        // Both figures come from whole ticks, so equality is exact: no tick in 300 ms counts as
        // idle.
        if (now == last)
            return;
        last = now;
    }
    throw std::runtime_error("process " + std::to_string(pid) + " still works after 30 s: not idle");
}

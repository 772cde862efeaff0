// orvane-run side by side with its baselines, each run alternately in one
// run of this program:
// - a scenario of 100 job steps against jobsim, against the same 100 round
//   trips made bare in a program of their own (bare_round_trips), each side
//   timed over its 100 after a first one (the console's first request loads
//   its HTTP module, once a process: printed on its own);
// - orvane-run's start to its first step (a connection to this program),
//   against a program that loads only Qt Core and the settings and then
//   connects (core_settings_start);
// - the peak memory of a scenario of 1,000 steps against one of 10.
// A side that fails or prints no figure fails the run.
#include "ChildProgram.h"
#include "JobsimProcess.h"
#include "MonotonicClock.h"
#include "RatioReport.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr double StepsTarget = 1.2;
constexpr double StartTarget = 1.3;
constexpr double MemoryTargetMiB = 30;

std::string scenarioOf(int steps, const std::string& step)
{
    std::string text = "name: bench\nsteps:\n  - job-server: \"127.0.0.1:${JOB_PORT}\"\n";
    for (int k = 0; k < steps; ++k)
        text += step;
    return text;
}

std::string write(const std::filesystem::path& folder, const std::string& name, const std::string& text)
{
    const std::string file = (folder / name).string();
    std::ofstream(file) << text;
    return file;
}

// The milliseconds of the scenario's steps after its first two (the server
// named, and the first request, which loads the console's HTTP module):
// the whole run's steps ("bench: 1 of 1 runs passed in 0.031200 s") less
// those of its progress lines "  1 job-server 0.0000 s  passed" and
// "  2 preset-list 0.0195 s  passed". The first request's time goes to
// `firstMs`.
std::optional<double> stepsMs(const ChildRun& run, double& firstMs)
{
    const std::size_t at = run.out.rfind(" passed in ");
    if (!run.succeeded || at == std::string::npos)
        return std::nullopt;
    double before = 0;
    for (const char* step : {"  1 job-server", "  2 preset-list"}) {
        const std::size_t line = run.out.find(step);
        if (line == std::string::npos)
            return std::nullopt;
        firstMs = std::strtod(run.out.c_str() + line + std::strlen(step), nullptr) * 1000.0;
        before += firstMs;
    }
    return std::strtod(run.out.c_str() + at + 11, nullptr) * 1000.0 - before;
}

std::optional<double> printedMs(const ChildRun& run)
{
    char* end = nullptr;
    const double ms = std::strtod(run.out.c_str(), &end);
    if (!run.succeeded || end == run.out.c_str())
        return std::nullopt;
    return ms;
}

// A loopback listener; the first connection of each run marks its first step.
class FirstStepListener {
public:
    FirstStepListener()
    {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(fd_, 4) != 0 ||
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            std::abort();
        port_ = ntohs(address.sin_port);
    }
    ~FirstStepListener() { ::close(fd_); }
    int port() const { return port_; }

    // Starts `args`, and returns the milliseconds from just before its start
    // to its first connection here; nothing when none came within 30 s or
    // the program failed.
    std::optional<double> timeToFirstStep(const std::vector<std::string>& args)
    {
        ChildProgram child(args);
        pollfd waiting{fd_, POLLIN, 0};
        std::optional<double> connectedMs;
        if (::poll(&waiting, 1, 30000) == 1) {
            connectedMs = monotonicMilliseconds();
            ::close(::accept(fd_, nullptr, nullptr));
        }
        const ChildRun run = child.finish();
        if (!run.succeeded || !connectedMs) {
            std::fprintf(stderr, "%s failed (status %d) or never connected: %s\n", args[0].c_str(), run.status,
                         run.out.c_str());
            return std::nullopt;
        }
        return *connectedMs - run.startedMs;
    }

private:
    int fd_ = -1;
    int port_ = 0;
};

} // namespace

int main()
{
    const int runs = benchSmoke() ? 3 : 15;
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    JobsimProcess jobsim;
    const std::string jobPort = "JOB_PORT=" + std::to_string(jobsim.port());
    // Started after jobsim, which keeps the run of the machine's processors.
    stayOnThisProcessor();

    const std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                         ("orvane-scenario-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const std::string jobStep = "  - preset-list:\n    expect: {type: none}\n";
    const std::string steps100 = write(folder, "steps100.yaml", scenarioOf(101, jobStep));
    const std::string steps10 = write(folder, "steps10.yaml", scenarioOf(10, jobStep));
    const std::string steps1000 = write(folder, "steps1000.yaml", scenarioOf(1000, jobStep));
    FirstStepListener listener;
    const std::string start = write(folder, "start.yaml",
                                    "name: start\nsteps:\n  - send-alarm: {to: \"127.0.0.1:" +
                                        std::to_string(listener.port()) + "\", location: start}\n");
    const std::string ini = write(folder, "orvane.ini", "[Console]\nJobTimeoutSeconds=30\n");

    std::vector<double> oursMs, bareMs, oursStartMs, coreStartMs, firstMs;
    std::vector<long> kib1000, kib10;
    bool failed = false;
    for (int i = 0; i < runs && !failed; ++i) {
        const auto bare = printedMs(runChild({BARE_ROUND_TRIPS_PATH, std::to_string(jobsim.port()), "100"}));
        double first = 0;
        const auto ours = stepsMs(runChild({ORVANE_RUN_PATH, steps100, "--set", jobPort}), first);
        const auto core = listener.timeToFirstStep({CORE_SETTINGS_START_PATH, ini, std::to_string(listener.port())});
        const auto runner = listener.timeToFirstStep({ORVANE_RUN_PATH, start});
        const ChildRun many = runChild({ORVANE_RUN_PATH, steps1000, "--set", jobPort});
        const ChildRun few = runChild({ORVANE_RUN_PATH, steps10, "--set", jobPort});
        if (!bare || !ours || !core || !runner || !many.succeeded || !few.succeeded) {
            std::fprintf(stderr, "a side failed: bare %d, ours %d, core start %d, runner start %d, 1000 steps %d, "
                                 "10 steps %d\n",
                         bare.has_value(), ours.has_value(), core.has_value(), runner.has_value(), many.succeeded,
                         few.succeeded);
            failed = true;
            break;
        }
        bareMs.push_back(*bare);
        oursMs.push_back(*ours);
        firstMs.push_back(first);
        coreStartMs.push_back(*core);
        oursStartMs.push_back(*runner);
        kib1000.push_back(many.peakKiB);
        kib10.push_back(few.peakKiB);
    }
    std::filesystem::remove_all(folder);
    if (failed)
        return 1;

    std::printf("runs each: %d\n", runs);
    std::printf("first job step of a scenario (loads the console's HTTP module), not in the ratio: %.1f ms\n",
                median(firstMs));
    bool within = printRatio("scenario of 100 job steps against jobsim, against 100 bare round trips",
                             median(oursMs), median(bareMs), "ms", StepsTarget);
    within &= printRatio("orvane-run start to its first step, against Qt Core and the settings",
                         median(oursStartMs), median(coreStartMs), "ms", StartTarget);
    const double moreMiB = static_cast<double>(median(kib1000) - median(kib10)) / 1024.0;
    std::printf("scenario of 1000 steps against 10, peak memory: ours %ld KiB / baseline %ld KiB = +%.1f MiB "
                "(target <= +%.0f MiB) %s\n",
                median(kib1000), median(kib10), moreMiB, MemoryTargetMiB,
                targetVerdict(moreMiB, MemoryTargetMiB).c_str());
    within &= withinTarget(moreMiB, MemoryTargetMiB);
    return within ? 0 : 1;
}

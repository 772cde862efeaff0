// Runs the console's start probe and the bare window's alternately, in one
// run, and reports the median start time and peak memory of each and their
// ratios (console / bare window). A probe that fails or prints no time fails
// the run.
#include "RatioReport.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace {

struct Sample {
    double startMs = 0;
    long peakKiB = 0;
};

std::optional<Sample> runProbe(const char* probe)
{
    int out[2];
    if (pipe(out) != 0)
        return std::nullopt;
    const pid_t child = fork();
    if (child == 0) {
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        execl(probe, probe, static_cast<char*>(nullptr));
        _exit(127);
    }
    close(out[1]);
    std::string text;
    char buffer[256];
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<size_t>(n));
    close(out[0]);
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    char* end = nullptr;
    const double startMs = std::strtod(text.c_str(), &end);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || end == text.c_str() || startMs <= 0) {
        std::fprintf(stderr, "%s failed (status %d) or printed no start time: \"%s\"\n", probe, status, text.c_str());
        return std::nullopt;
    }
    return Sample{startMs, usage.ru_maxrss};
}

template <typename T>
T median(std::vector<T> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char* argv[])
{
    const int runs = argc > 1 ? std::stoi(argv[1]) : 31;
    stayOnThisProcessor(); // both windows start on the same one
    std::vector<double> consoleMs, bareMs;
    std::vector<long> consoleKiB, bareKiB;
    // Warm the file cache for both.
    if (!runProbe(BARE_PROBE_PATH) || !runProbe(CONSOLE_PROBE_PATH))
        return 1;
    for (int i = 0; i < runs; ++i) {
        const auto bare = runProbe(BARE_PROBE_PATH);
        const auto console = runProbe(CONSOLE_PROBE_PATH);
        if (!bare || !console)
            return 1;
        bareMs.push_back(bare->startMs);
        bareKiB.push_back(bare->peakKiB);
        consoleMs.push_back(console->startMs);
        consoleKiB.push_back(console->peakKiB);
    }
    std::printf("runs each: %d\n", runs);
    const bool startWithin = printRatio("console start to first shown window, against a one-label window",
                                        median(consoleMs), median(bareMs), "ms", 1.1);
    const bool memoryWithin = printRatio("console peak memory, against a one-label window",
                                         static_cast<double>(median(consoleKiB)), static_cast<double>(median(bareKiB)),
                                         "KiB", 1.1);
    return startWithin && memoryWithin ? 0 : 1;
}

// Runs the start probe for the console and for the bare window alternately,
// in one run, and reports the median start time and peak memory of each and
// their ratios (console / bare window).
#include "RatioReport.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

struct Sample {
    double startMs = 0;
    long peakKiB = 0;
};

Sample runProbe(const char* probe, const char* mode)
{
    int out[2];
    if (pipe(out) != 0)
        return {};
    const pid_t child = fork();
    if (child == 0) {
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        execl(probe, probe, mode, static_cast<char*>(nullptr));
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
    return {std::stod(text.empty() ? "0" : text), usage.ru_maxrss};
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
    const char* probe = argc > 1 ? argv[1] : START_PROBE_PATH;
    const int runs = argc > 2 ? std::stoi(argv[2]) : 31;
    stayOnThisProcessor(); // both windows start on the same one
    std::vector<double> consoleMs, bareMs;
    std::vector<long> consoleKiB, bareKiB;
    runProbe(probe, "baseline"); // warm the file cache for both
    runProbe(probe, "console");
    for (int i = 0; i < runs; ++i) {
        const Sample bare = runProbe(probe, "baseline");
        const Sample console = runProbe(probe, "console");
        bareMs.push_back(bare.startMs);
        bareKiB.push_back(bare.peakKiB);
        consoleMs.push_back(console.startMs);
        consoleKiB.push_back(console.peakKiB);
    }
    std::printf("runs each: %d\n", runs);
    const bool startWithin = printRatio("console start to first shown window, against a bare window", median(consoleMs),
                                        median(bareMs), "ms", 1.3);
    const bool memoryWithin = printRatio("console peak memory, against a bare window",
                                         static_cast<double>(median(consoleKiB)), static_cast<double>(median(bareKiB)),
                                         "KiB", 1.3);
    return startWithin && memoryWithin ? 0 : 1;
}

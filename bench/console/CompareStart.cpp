// Runs the console's start probe and the bare window's alternately, in one
// run, and reports the median start time and peak memory of each and their
// ratios (console / bare window). The start time runs from just before this
// program starts the probe to the probe's first shown window, both read on
// the monotonic clock. A probe that fails or prints no time fails the run.
//
// Usage: compare_console_start [runs of each]
#include "ChildProgram.h"
#include "RatioReport.h"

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
    const ChildRun run = runChild({probe});
    char* end = nullptr;
    const double shownMs = std::strtod(run.out.c_str(), &end);
    if (!run.succeeded || end == run.out.c_str() || shownMs <= run.startedMs) {
        std::fprintf(stderr, "%s failed (status %d) or printed no time after its start: \"%s\"\n", probe, run.status,
                     run.out.c_str());
        return std::nullopt;
    }
    return Sample{shownMs - run.startedMs, run.peakKiB};
}

} // namespace

int main(int argc, char* argv[])
{
    const int runs = argc > 1 ? std::stoi(argv[1]) : benchSmoke() ? 3 : 31;
    stayOnThisProcessor(); // both windows start on the same one
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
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

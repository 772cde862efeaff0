// Runs the console's start probe and the bare window's alternately, in one
// run, and reports the median start time and peak memory of each and their
// ratios (console / bare window). The start time runs from just before this
// program starts the probe to the probe's first shown window, both read on
// the monotonic clock. Each probe also writes its start-up trace (a step a
// line, with its time), and the median time to each step from the start is
// reported for both, so a slower start shows where it is spent. A probe that
// fails or does not tell when it painted fails the run.
//
// Usage: compare_console_start [runs of each]
#include "ChildProgram.h"
#include "RatioReport.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

// The steps of a start-up trace in the order they came, with their time
// from the start in milliseconds.
using StartTrace = std::vector<std::pair<std::string, double>>;

struct Sample {
    StartTrace steps;
    double startMs = 0; // to "painted"
    long peakKiB = 0;
};

std::optional<Sample> runProbe(const char* probe)
{
    const ChildRun run = runChild({probe});
    Sample sample;
    sample.peakKiB = run.peakKiB;
    std::istringstream lines(run.out);
    std::string step;
    double atMs = 0;
    while (lines >> step >> atMs)
        sample.steps.emplace_back(step, atMs - run.startedMs);
    const bool painted = !sample.steps.empty() && sample.steps.back().first == "painted";
    if (!run.succeeded || !painted || sample.steps.back().second <= 0) {
        std::fprintf(stderr, "%s failed (status %d) or did not tell when it painted: \"%s\"\n", probe, run.status,
                     run.out.c_str());
        return std::nullopt;
    }
    sample.startMs = sample.steps.back().second;
    return sample;
}

// Each step's median time over the runs, in the order of the first run.
void printTrace(const char* side, const std::vector<Sample>& samples)
{
    std::map<std::string, std::vector<double>> times;
    for (const Sample& sample : samples)
        for (const auto& [step, ms] : sample.steps)
            times[step].push_back(ms);
    std::printf("start-up trace, %s (median ms from the start):", side);
    for (const auto& [step, ms] : samples.front().steps)
        std::printf(" %s %.1f", step.c_str(), median(times[step]));
    std::printf("\n");
}

} // namespace

int main(int argc, char* argv[])
{
    const int runs = argc > 1 ? std::stoi(argv[1]) : benchSmoke() ? 3 : 31;
    stayOnThisProcessor(); // both windows start on the same one
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    std::vector<Sample> consoles, bares;
    // Warm the file cache for both.
    if (!runProbe(BARE_PROBE_PATH) || !runProbe(CONSOLE_PROBE_PATH))
        return 1;
    for (int i = 0; i < runs; ++i) {
        auto bare = runProbe(BARE_PROBE_PATH);
        auto console = runProbe(CONSOLE_PROBE_PATH);
        if (!bare || !console)
            return 1;
        bares.push_back(std::move(*bare));
        consoles.push_back(std::move(*console));
    }
    std::vector<double> consoleMs, bareMs;
    std::vector<long> consoleKiB, bareKiB;
    for (const Sample& s : consoles) {
        consoleMs.push_back(s.startMs);
        consoleKiB.push_back(s.peakKiB);
    }
    for (const Sample& s : bares) {
        bareMs.push_back(s.startMs);
        bareKiB.push_back(s.peakKiB);
    }
    std::printf("runs each: %d\n", runs);
    printTrace("console", consoles);
    printTrace("one-label window", bares);
    const bool startWithin = printRatio("console start to first shown window, against a one-label window",
                                        median(consoleMs), median(bareMs), "ms", 1.1);
    const bool memoryWithin = printRatio("console peak memory, against a one-label window",
                                         static_cast<double>(median(consoleKiB)), static_cast<double>(median(bareKiB)),
                                         "KiB", 1.1);
    return startWithin && memoryWithin ? 0 : 1;
}

#pragma once
#include <string>
#include <vector>

// One comparison a benchmark program reports: the median of `ours` against
// the median of `baseline` (benchmark function names), at most `target`.
struct RatioTarget {
    std::string name;
    std::string ours;
    std::string baseline;
    double target;
};

// A figure with its unit ("ms", "KiB").
struct Measured {
    double value = 0;
    std::string unit;
};

// Whether this is a smoke run (ORVANE_BENCH_SMOKE=1, as ./test.sh runs
// every benchmark): a few iterations, only to see that each side runs and
// reports and that no figure is far off its target.
bool benchSmoke();

// What a benchmark function registers: its repetitions and the least time
// of each, or the smoke run's few short ones.
int benchRepetitions(int full);
double benchMinSeconds(double full);

// Whether a figure is within its target: at most the target, or in a smoke
// run at most three times it. A smoke run's few iterations on a machine busy
// with tests only show a benchmark that is broken or far off; the targets
// themselves are judged by bench/run.sh.
bool withinTarget(double figure, double target);
// How the line of a figure against its target ends: "ok", "OVER TARGET", ...
std::string targetVerdict(double figure, double target);

// Keeps this process, and the children it starts, on the processor it runs
// on now: the processors of a shared machine differ in speed from moment to
// moment, and the two sides of a comparison would otherwise land on
// different ones. Not for work that is meant to spread over processors.
void stayOnThisProcessor();

// Prints "<name>: ours <a> <unit> / baseline <b> <unit> = <ratio> (target <= <t>) <verdict>"
// and returns whether the ratio is within its target (withinTarget). Refuses,
// printing why and returning false, two figures of different units or a side
// without a positive figure.
bool printRatio(const std::string& name, const Measured& ours, const Measured& baseline, double target);
// The same, both sides in `unit`.
bool printRatio(const std::string& name, double ours, double baseline, const std::string& unit, double target);

// Runs the registered benchmarks with their repetitions interleaved in random
// order, so a busy spell of a shared machine falls on both sides alike, shows
// the usual table and then each ratio of medians. Returns the exit status:
// 0 when every ratio is within its target.
int runBenchmarksWithRatios(int argc, char** argv, const std::vector<RatioTarget>& ratios);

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

// Whether this is a smoke run (ORVANE_BENCH_SMOKE=1, as ./test.sh runs
// every benchmark): a few iterations, only to see that each side runs and
// reports.
bool benchSmoke();

// Keeps this process, and the children it starts, on the processor it runs
// on now: the processors of a shared machine differ in speed from moment to
// moment, and the two sides of a comparison would otherwise land on
// different ones. Not for work that is meant to spread over processors.
void stayOnThisProcessor();

// Prints "<name>: ours <a> <unit> / baseline <b> <unit> = <ratio> (target <= <t>)"
// and whether the ratio is within its target; returns that.
bool printRatio(const std::string& name, double ours, double baseline, const std::string& unit, double target);

// Runs the registered benchmarks with their repetitions interleaved in random
// order, so a busy spell of a shared machine falls on both sides alike, shows
// the usual table and then each ratio of medians. Returns the exit status:
// 0 when every ratio is within its target.
int runBenchmarksWithRatios(int argc, char** argv, const std::vector<RatioTarget>& ratios);

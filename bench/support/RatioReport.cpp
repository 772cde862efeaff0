/*
 * Turns measured figures into pass or fail verdicts against target ratios, and runs Google
 * Benchmark so that its medians feed those verdicts. runBenchmarksWithRatios() lets MedianReporter
 * collect one figure per benchmark while the table prints, then looks up both sides of each ratio
 * by name and passes them to printRatio(). The smoke setting, read from the environment at each
 * call, shortens runs and loosens targets throughout.
 */
#include "RatioReport.h"

#include <benchmark/benchmark.h>

#include <sched.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <utility>

bool benchSmoke()
{
    const char* smoke = std::getenv("ORVANE_BENCH_SMOKE");
    return smoke && std::string(smoke) == "1";
}

int benchRepetitions(int full)
{
    // Three repetitions still yield the "median" aggregate that MedianReporter keeps for repeated
    // benchmarks.
    return benchSmoke() ? 3 : full;
}

double benchMinSeconds(double full)
{
    return benchSmoke() ? 0.01 : full;
}

namespace {
constexpr double SmokeAllowance = 3;
} // namespace

bool withinTarget(double figure, double target)
{
    return figure <= target * (benchSmoke() ? SmokeAllowance : 1);
}

// Judges by the same limits as withinTarget(), so the text and the result agree. With a target of
// 11, a smoke figure of 20 is over target but passes, as the limit is 33; 40 fails.
std::string targetVerdict(double figure, double target)
{
    if (!benchSmoke())
        return figure <= target ? "ok" : "OVER TARGET";
    if (figure <= target)
        return "ok";
    return withinTarget(figure, target) ? "over target, within the smoke run's three times"
                                        : "OVER THREE TIMES THE TARGET (smoke run)";
}

// Pins the caller to the processor it is on at this moment. Children started afterwards inherit
// the mask, so both sides of a comparison run on the same processor; processes already running are
// not affected.
void stayOnThisProcessor()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(sched_getcpu(), &set);
    sched_setaffinity(0, sizeof set, &set);
}

bool printRatio(const std::string& name, const Measured& ours, const Measured& baseline, double target)
{
    // Dividing unlike units would mislead: 2 ms over 1000 us would read as 0.002 where the true
    // ratio is 2.
    if (ours.unit != baseline.unit) {
        std::printf("%s: ours in %s, baseline in %s: no ratio of unlike figures (FAILED)\n", name.c_str(),
                    ours.unit.c_str(), baseline.unit.c_str());
        std::fflush(stdout);
        return false;
    }
    // Not "<= 0": a figure that is no number fails as well.
    for (const auto& [side, figure] : {std::pair{"our", ours.value}, std::pair{"baseline", baseline.value}})
        if (!(figure > 0) || !std::isfinite(figure)) {
            std::printf("%s: %s side measured %g %s, no figure to divide (FAILED)\n", name.c_str(), side, figure,
                        ours.unit.c_str());
            std::fflush(stdout);
            return false;
        }
    // The verdict uses the unrounded ratio, so in a full run 1.204 against a target of 1.2 prints
    // as 1.20 and is still over target.
    const double ratio = ours.value / baseline.value;
    std::printf("%s: ours %.3g %s / baseline %.3g %s = %.2f (target <= %.2f) %s\n", name.c_str(), ours.value,
                ours.unit.c_str(), baseline.value, baseline.unit.c_str(), ratio, target,
                targetVerdict(ratio, target).c_str());
    std::fflush(stdout);
    return withinTarget(ratio, target);
}

bool printRatio(const std::string& name, double ours, double baseline, const std::string& unit, double target)
{
    return printRatio(name, Measured{ours, unit}, Measured{baseline, unit}, target);
}

namespace {

// The console table, keeping each benchmark's median real time.
class MedianReporter : public benchmark::ConsoleReporter {
public:
    // Plain text: the output is read in logs and pasted into the README.
    MedianReporter() : ConsoleReporter(OO_Tabular) {}

    // The base call prints the table. An unrepeated benchmark has no aggregates, so its single run
    // is kept; for a repeated one the separate iterations are passed over and only the median
    // aggregate is stored.
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
            if (!run.error_occurred
                && (run.run_type == Run::RT_Iteration ? run.repetitions <= 1 : run.aggregate_name == "median"))
                medians_[nameOf(run)] = {run.GetAdjustedRealTime(), benchmark::GetTimeUnitString(run.time_unit)};
    }

    const Measured* median(const std::string& name) const
    {
        // The pointer goes into the map and is valid only while the reporter lives.
        const auto found = medians_.find(name);
        return found == medians_.end() ? nullptr : &found->second;
    }

private:
    // The function and its arguments, without the repetition and time settings.
    static std::string nameOf(const Run& run)
    {
        // ScanPresetBlock with the argument 1048576 gives "ScanPresetBlock/1048576"; a RatioTarget
        // must spell its sides exactly so.
        const auto& name = run.run_name;
        return name.args.empty() ? name.function_name : name.function_name + "/" + name.args;
    }

    std::map<std::string, Measured> medians_;
};

} // namespace

int runBenchmarksWithRatios(int argc, char** argv, const std::vector<RatioTarget>& ratios)
{
    // A copy, so that adding a flag and the library's removal of the flags it knows leave the
    // caller's argv as it was.
    std::vector<char*> args(argv, argv + argc);
    char interleave[] = "--benchmark_enable_random_interleaving=true";
    args.insert(args.begin() + 1, interleave); // a later flag of the caller's still wins
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    bool allWithin = true;
    for (const RatioTarget& ratio : ratios) {
        const auto* ours = reporter.median(ratio.ours);
        const auto* baseline = reporter.median(ratio.baseline);
        if (!ours || !baseline) {
            // A side that failed, or was filtered out, leaves no ratio: that fails the run.
            std::printf("%s: %s side has no result (FAILED)\n", ratio.name.c_str(), ours ? "baseline" : "our");
            allWithin = false;
            continue;
        }
        // &= evaluates its right side even after a failure, so later ratios are still printed.
        allWithin &= printRatio(ratio.name, *ours, *baseline, ratio.target);
    }
    return allWithin ? 0 : 1;
}

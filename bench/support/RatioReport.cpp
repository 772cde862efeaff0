#include "RatioReport.h"

#include <benchmark/benchmark.h>

#include <sched.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <map>

bool benchSmoke()
{
    const char* smoke = std::getenv("ORVANE_BENCH_SMOKE");
    return smoke && std::string(smoke) == "1";
}

void stayOnThisProcessor()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(sched_getcpu(), &set);
    sched_setaffinity(0, sizeof set, &set);
}

bool printRatio(const std::string& name, double ours, double baseline, const std::string& unit, double target)
{
    const double ratio = ours / baseline;
    const bool within = ratio <= target;
    std::printf("%s: ours %.3g %s / baseline %.3g %s = %.2f (target <= %.2f) %s\n", name.c_str(), ours, unit.c_str(),
                baseline, unit.c_str(), ratio, target, within ? "ok" : "OVER TARGET");
    std::fflush(stdout);
    return within;
}

namespace {

// The console table, keeping each benchmark's median real time.
class MedianReporter : public benchmark::ConsoleReporter {
public:
    // Plain text: the output is read in logs and pasted into the README.
    MedianReporter() : ConsoleReporter(OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
            if (!run.error_occurred
                && (run.run_type == Run::RT_Iteration ? run.repetitions <= 1 : run.aggregate_name == "median"))
                medians_[nameOf(run)] = {run.GetAdjustedRealTime(), benchmark::GetTimeUnitString(run.time_unit)};
    }

    const std::pair<double, std::string>* median(const std::string& name) const
    {
        const auto found = medians_.find(name);
        return found == medians_.end() ? nullptr : &found->second;
    }

private:
    // The function and its arguments, without the repetition and time settings.
    static std::string nameOf(const Run& run)
    {
        const auto& name = run.run_name;
        return name.args.empty() ? name.function_name : name.function_name + "/" + name.args;
    }

    std::map<std::string, std::pair<double, std::string>> medians_;
};

} // namespace

int runBenchmarksWithRatios(int argc, char** argv, const std::vector<RatioTarget>& ratios)
{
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
        allWithin &= printRatio(ratio.name, ours->first, baseline->first, ours->second, ratio.target);
    }
    return allWithin ? 0 : 1;
}

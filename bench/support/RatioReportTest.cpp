// The verdict on a comparison, in a full run and in a smoke run.
#include "RatioReport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>

namespace {

TEST(RatioReport, AFigureIsJudgedAgainstItsTargetOrThreeTimesItInASmokeRun)
{
    struct Case {
        const char* name;
        bool smoke;
        Measured ours;
        Measured baseline;
        double target;
        bool within;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        {"within", false, {110, "ms"}, {100, "ms"}, 1.2, true},
        {"over", false, {130, "ms"}, {100, "ms"}, 1.2, false},
        {"over, smoke", true, {130, "ms"}, {100, "ms"}, 1.2, true},
        {"under three times, smoke", true, {350, "ms"}, {100, "ms"}, 1.2, true},
        {"over three times, smoke", true, {370, "ms"}, {100, "ms"}, 1.2, false},
        {"unlike units", false, {110, "us"}, {100, "ms"}, 1.2, false},
        {"unlike units, smoke", true, {1, "us"}, {100, "ms"}, 1.2, false},
        {"nothing measured", true, {110, "ms"}, {0, "ms"}, 1.2, false},
        {"no number", true, {nan, "ms"}, {100, "ms"}, 1.2, false},
        {"negative", true, {-110, "ms"}, {-100, "ms"}, 1.2, false},
    };
    for (const Case& c : cases) {
        if (c.smoke)
            setenv("ORVANE_BENCH_SMOKE", "1", 1);
        else
            unsetenv("ORVANE_BENCH_SMOKE");
        EXPECT_EQ(printRatio(c.name, c.ours, c.baseline, c.target), c.within) << c.name;
    }
    unsetenv("ORVANE_BENCH_SMOKE");
}

} // namespace

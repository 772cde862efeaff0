// When a camera's scene moves: the schedule, a trigger, the two together,
// and when the next change comes.
#include "SceneMotion.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using Clock = SceneMotion::Clock;

// Every moment in these tests is an offset from this fixed point, so nothing sleeps or reads the
// real clock.
const Clock::time_point Start{};

struct Case {
    const char* name;
    std::optional<SceneMotion::Schedule> schedule;
    std::vector<std::pair<Clock::duration, Clock::duration>> triggers; // at, lasting
    Clock::duration at;
    bool moving;
    std::optional<Clock::duration> nextChange; // from Start
};

class SceneMotionAt : public testing::TestWithParam<Case> {};

TEST_P(SceneMotionAt, MovesWhenScheduledOrTriggered)
{
    const Case& c = GetParam();
    SceneMotion motion(c.schedule, Start);
    // All triggers are given before the one question at c.at, in the order listed.
    for (const auto& [at, lasts] : c.triggers)
        motion.trigger(Start + at, lasts);
    EXPECT_EQ(motion.moving(Start + c.at), c.moving);
    const auto next = motion.nextChange(Start + c.at);
    // Presence is compared first, so a change missing on one side fails here and an empty optional
    // is never dereferenced.
    EXPECT_EQ(next.has_value(), c.nextChange.has_value());
    if (next && c.nextChange) {
        EXPECT_EQ(*next - Start, *c.nextChange);
    }
}

// Moves for 4 s at every multiple of 20 s after Start: 20 to 24, 40 to 44, 60 to 64.
const SceneMotion::Schedule Every20For4{20s, 4s};

// A motion includes its start and excludes its end. Overlapping motions count as one, and the next
// change is the end of the whole: a trigger at 22 s for 5 s carries the scheduled motion past 24
// to 27, while one ending at 21 leaves it at 24. A second trigger can lengthen the first (12 + 5 =
// 17, past 13) but not shorten it (11 + 1 = 12, so 15 stays). Case names become test names, so
// they keep to letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, SceneMotionAt,
    testing::Values(Case{"still_without_schedule", std::nullopt, {}, 100s, false, std::nullopt},
                    Case{"before_the_first", Every20For4, {}, 5s, false, 20s},
                    Case{"first_starts_after_every", Every20For4, {}, 20s, true, 24s},
                    Case{"during_the_first", Every20For4, {}, 23s, true, 24s},
                    Case{"ends_after_lasts", Every20For4, {}, 24s, false, 40s},
                    Case{"later_ones_repeat", Every20For4, {}, 61s, true, 64s},
                    Case{"triggered", std::nullopt, {{10s, 3s}}, 11s, true, 13s},
                    Case{"trigger_ended", std::nullopt, {{10s, 3s}}, 13s, false, std::nullopt},
                    Case{"trigger_extended", std::nullopt, {{10s, 3s}, {12s, 5s}}, 15s, true, 17s},
                    Case{"trigger_not_shortened", std::nullopt, {{10s, 5s}, {11s, 1s}}, 13s, true, 15s},
                    Case{"trigger_before_schedule", Every20For4, {{5s, 2s}}, 8s, false, 20s},
                    Case{"trigger_overlaps_schedule_end", Every20For4, {{22s, 5s}}, 25s, true, 27s},
                    Case{"schedule_overlaps_trigger", Every20For4, {{18s, 3s}}, 21s, true, 24s}),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// The picture draws the moving object from how far the motion has gone.
TEST(SceneMotion, ProgressRunsFromZeroToBelowOne)
{
    // One second into four is 0.25; at the end itself there is no progress rather than 1.
    SceneMotion motion(std::nullopt, Start);
    EXPECT_FALSE(motion.progress(Start).has_value());
    motion.trigger(Start + 10s, 4s);
    EXPECT_DOUBLE_EQ(*motion.progress(Start + 10s), 0);
    EXPECT_DOUBLE_EQ(*motion.progress(Start + 11s), 0.25);
    EXPECT_LT(*motion.progress(Start + 14s - 1ns), 1);
    EXPECT_FALSE(motion.progress(Start + 14s).has_value());
}

} // namespace

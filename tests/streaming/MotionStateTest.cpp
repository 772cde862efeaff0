// How a camera's event messages make motion: each topic and source tells its
// own state, and a motion lasts while any of them tells it.
#include "MotionState.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Change = MotionState::Change;

OnvifEventMessage alarm(const char* state, const char* operation = "Changed", const char* source = "video_source")
{
    return {"VideoSource/MotionAlarm", std::nullopt, operation, {{"Source", source}}, {{"State", state}}};
}

OnvifEventMessage cell(const char* isMotion, const char* operation = "Changed")
{
    return {"RuleEngine/CellMotionDetector/Motion",
            std::nullopt,
            operation,
            {{"VideoSourceConfigurationToken", "vsc"}, {"VideoAnalyticsConfigurationToken", "va"}, {"Rule", "cell"}},
            {{"IsMotion", isMotion}}};
}

// A message, or a new subscription (no message), and the change it makes.
struct Step {
    std::optional<OnvifEventMessage> message;
    Change change;
    bool moving;
};

TEST(MotionState, AMotionStartsOnceAndEndsWhenNoTopicTellsItAnyMore)
{
    const OnvifEventMessage tamper{"VideoSource/GlobalSceneChange/ImagingService", std::nullopt, "Changed",
                                   {{"Source", "video_source"}}, {{"State", "true"}}};
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {"initialized at rest", {{alarm("false", "Initialized"), Change::None, false}}},
        {"one topic, start and end",
         {{alarm("true"), Change::Started, true},
          {alarm("true"), Change::None, true},
          {alarm("false"), Change::Ended, false}}},
        {"both topics tell one motion",
         {{alarm("true"), Change::Started, true},
          {cell("true"), Change::None, true},
          {alarm("false"), Change::None, true},
          {cell("false"), Change::Ended, false}}},
        {"1 and 0 as the booleans", {{cell("1"), Change::Started, true}, {cell("0"), Change::Ended, false}}},
        {"two sources of one topic",
         {{alarm("true", "Changed", "a"), Change::Started, true},
          {alarm("true", "Changed", "b"), Change::None, true},
          {alarm("false", "Changed", "a"), Change::None, true},
          {alarm("false", "Changed", "b"), Change::Ended, false}}},
        {"other topics and unreadable states change nothing",
         {{tamper, Change::None, false}, {alarm("maybe"), Change::None, false}}},
        {"a deleted property no longer tells motion",
         {{alarm("true"), Change::Started, true}, {alarm("true", "Deleted"), Change::Ended, false}}},
        {"a new subscription's state goes on with a motion under way",
         {{alarm("true"), Change::Started, true},
          {std::nullopt, Change::None, true},
          {alarm("true", "Initialized"), Change::None, true},
          {cell("true", "Initialized"), Change::None, true},
          {alarm("false"), Change::None, true},
          {cell("false"), Change::Ended, false}}},
        {"a new subscription ends a motion it does not tell",
         {{alarm("true"), Change::Started, true},
          {cell("true"), Change::None, true},
          {std::nullopt, Change::None, true},
          {alarm("false", "Initialized"), Change::Ended, false},
          {cell("false", "Initialized"), Change::None, false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MotionState motion;
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            SCOPED_TRACE("step " + std::to_string(i + 1));
            const Step& step = c.steps[i];
            if (step.message) {
                EXPECT_EQ(motion.take(*step.message), step.change);
            } else {
                motion.resubscribed();
            }
            EXPECT_EQ(motion.moving(), step.moving);
        }
    }
}

} // namespace

namespace {

// A camera naming a new source in every message grows the state no further
// than its bound, and motion still starts and ends through the sources past it.
TEST(MotionState, SourcesPastTheBoundShareOneState)
{
    MotionState state;
    for (int i = 0; i < 5000; ++i) {
        const std::string source = "vs" + std::to_string(i);
        state.take(alarm("false", "Initialized", source.c_str()));
    }
    EXPECT_LE(state.sources(), MotionState::MostSources + 1);
    EXPECT_EQ(state.take(alarm("true", "Changed", "vs4000")), Change::Started);
    EXPECT_EQ(state.take(alarm("false", "Changed", "vs4999")), Change::Ended) << "folded sources share one state";
    EXPECT_EQ(state.take(alarm("true", "Changed", "vs0")), Change::Started) << "a source within the bound is its own";
    EXPECT_EQ(state.take(alarm("false", "Changed", "vs4000")), Change::None);
    EXPECT_EQ(state.take(alarm("false", "Changed", "vs0")), Change::Ended);
    EXPECT_LE(state.sources(), MotionState::MostSources + 1);
}

} // namespace

/*
 * Runs scanPresetBlock over a table of replies and checks the text patrolList builds from the
 * names. Each case gives a reply and the names expected at a few of the twenty positions
 * afterwards. The array is filled with "old" before the scan, so a stored name, even an empty one,
 * can be told from a position the scan left alone.
 */
#include "Failure.h"
#include "PresetBlockScanner.h"
#include "PresetCommands.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>

namespace {

using Names = std::array<std::string, 20>;

// Callers end their lines with "\r\n", so the "\r\n" added here completes a blank line before
// </presets>. Without one the scan fails with "no blank line".
std::string block(const std::string& lines) { return "<Config><![CDATA[<presets>\r\n" + lines + "\r\n</presets>]]></Config>"; }

Names earlier()
{
    Names names;
    names.fill("old");
    return names;
}

struct Case {
    const char* name;
    std::string reply;
    std::vector<std::pair<std::size_t, std::string>> expected; // positions checked after the scan
    const char* failure = nullptr;                             // substring of the failure, if it fails
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// Gives N0 to N20, one more than the array holds: N19 takes the last position and N20 has none
// left.
std::string twentyOneNames()
{
    std::string lines;
    for (int i = 0; i < 21; ++i)
        lines += "{" + std::to_string(i) + ",0},N" + std::to_string(i) + "\r\n";
    return lines;
}

class PresetBlockScan : public ::testing::TestWithParam<Case> {};

TEST_P(PresetBlockScan, StoresNamesFromPositionZeroUp)
{
    const Case& c = GetParam();
    Names names = earlier();
    if (c.failure) {
        try {
            scanPresetBlock(c.reply, names);
            FAIL() << "no failure";
        } catch (const Failure& failure) {
            EXPECT_NE(std::string(failure.what()).find(c.failure), std::string::npos) << failure.what();
        }
    } else {
        scanPresetBlock(c.reply, names);
    }
    // Checked after a failure too, because the scan stores into names as it goes: with twenty-one
    // names, N0 and N19 are in place although the scan threw.
    for (const auto& [position, name] : c.expected)
        EXPECT_EQ(names[position], name) << "position " << position;
}

INSTANTIATE_TEST_SUITE_P(
    Replies, PresetBlockScan,
    ::testing::Values(
        Case{"NoMarkerChangesNothing", "<KovMSG/>", {{0, "old"}, {19, "old"}}},
        Case{"EmptyReplyChangesNothing", "", {{0, "old"}}},
        Case{"LineWithoutSeparatorIsPassedOver", block("{0,1},Gate\r\nnot a preset\r\n{2,1},Yard\r\n"),
             {{0, "Gate"}, {1, "Yard"}, {2, "old"}}},
        Case{"SeparatorAtTheEndGivesAnEmptyName", block("{0,1},\r\n{1,1},Door\r\n"), {{0, ""}, {1, "Door"}}},
        Case{"OnlyTheFirstSeparatorCounts", block("{0,1},a},b\r\n"), {{0, "a},b"}}},
        Case{"FewerNamesKeepLaterPositions", block("{0,1},One\r\n"), {{0, "One"}, {1, "old"}, {19, "old"}}},
        Case{"EmptyBlockStoresNothing", "<presets>\r\n\r\n</presets>", {{0, "old"}}},
        Case{"MoreThanTwentyNamesStoreTwentyThenFail", block(twentyOneNames()), {{0, "N0"}, {19, "N19"}},
             "Subscript out of range"},
        Case{"MarkerWithoutBlankLineFailsClearly", "<presets>\r\n{0,1},Gate\r\n</presets>", {{0, "old"}},
             "no blank line"},
        // Positions far into a long reply are no limit.
        Case{"MarkerPast32767Characters", std::string(40000, ' ') + block("{0,1},Far\r\n"), {{0, "Far"}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PatrolList, NamedPositionsAscendingWithNothingBetween)
{
    Names names;
    EXPECT_EQ(PresetCommands::patrolList(names), "");
    names[0] = "Gate";
    names[3] = "Yard";
    names[19] = "Roof";
    // An empty name counts as no name, so position 5 adds nothing between sselloc=3 and
    // sselloc=19.
    names[5] = "";
    EXPECT_EQ(PresetCommands::patrolList(names), "sselloc=0sselloc=3sselloc=19");
}

} // namespace

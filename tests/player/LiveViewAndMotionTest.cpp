/*
 * Works the console's live view and motion controls and checks which calls reach the recording
 * player, with which arguments and in what order. The fixture opens the window and empties the
 * record, so a test sees only what its own actions cause. Simple controls are checked from the
 * table of actions, the play button from a table of states before and after a click. The player
 * can also be told to fail or to raise a message, which tests the way back into the window.
 */
#include "ConsoleFixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QToolButton>

#include <functional>

namespace {

class LiveViewAndMotion : public ConsoleFixture {
public:
    // The clear follows openConsole(), so calls made while the window loads do not upset the exact
    // counts in the tests.
    void SetUp() override
    {
        ConsoleFixture::SetUp();
        openConsole();
        player.clear();
    }
    // Looks a control up by its object name and returns null if the window has none of that name.
    QWidget* control(const char* name) { return form->findChild<QWidget*>(name); }
};

// One user action and the one player call it must make.
struct Action {
    const char* name;
    // Takes the fixture as a parameter because the table is built before any fixture exists.
    std::function<void(LiveViewAndMotion&)> act;
    DispId id;
    InvokeKind kind;
    // Compared by type and value, so the rows spell out std::int16_t: a plain int would be another
    // type.
    VariantList args;
};

// A null or non-button widget is passed over without a crash, since qobject_cast gives null for
// both. The test then fails on its count of calls.
void click(QWidget* w)
{
    if (auto* button = qobject_cast<QAbstractButton*>(w))
        button->click();
}

// The speed rows emit activated by hand, because setCurrentIndex() does not emit it. Index 2 must
// send -3 and index 10 must send 5, which shows that the entry's text is sent and not its index. A
// partly checked decode box counts as on.
const Action actions[] = {
    {"UpTilts3", [](auto& t) { click(t.control("imgUp")); }, dispid::Tilt, InvokeKind::Call, {std::int16_t{3}}},
    {"DownTiltsMinus3", [](auto& t) { click(t.control("imgDown")); }, dispid::Tilt, InvokeKind::Call, {std::int16_t{-3}}},
    {"LeftPansMinus3", [](auto& t) { click(t.control("imgLeft")); }, dispid::Pan, InvokeKind::Call, {std::int16_t{-3}}},
    {"RightPans3", [](auto& t) { click(t.control("imgRight")); }, dispid::Pan, InvokeKind::Call, {std::int16_t{3}}},
    {"HomeGives0", [](auto& t) { click(t.control("imgHome")); }, dispid::Home, InvokeKind::Call, {std::int16_t{0}}},
    {"StopHasNoArgument", [](auto& t) { click(t.control("imgStop")); }, dispid::StopMotion, InvokeKind::Call, {}},
    {"CruiseGives1", [](auto& t) { click(t.control("imgCruise")); }, dispid::Cruise, InvokeKind::Call, {std::int16_t{1}}},
    {"PatrolGives1", [](auto& t) { click(t.control("imgPatrol")); }, dispid::Patrol, InvokeKind::Call, {std::int16_t{1}}},
    {"ZoomIn3", [](auto& t) { click(t.control("cmdZoomIn")); }, dispid::Zoom, InvokeKind::Call, {std::int16_t{3}}},
    {"ZoomOutMinus3", [](auto& t) { click(t.control("cmdZoomOut")); }, dispid::Zoom, InvokeKind::Call, {std::int16_t{-3}}},
    {"RefreshLocale", [](auto& t) { click(t.control("cmfRefreshLocaleInfo")); }, dispid::RefreshLocale, InvokeKind::Call, {}},
    {"DecodeOn", [](auto& t) { t.controls().player.chkDecode->setCheckState(Qt::Checked); }, dispid::Decoding, InvokeKind::Put, {true}},
    {"DecodeGrayedCountsAsOn", [](auto& t) { t.controls().player.chkDecode->setCheckState(Qt::PartiallyChecked); }, dispid::Decoding, InvokeKind::Put, {true}},
    {"TalkOn", [](auto& t) { t.controls().motion.chkTalk->setCheckState(Qt::Checked); }, dispid::Talk, InvokeKind::Call, {true}},
    {"SpeedSendsTheEntryText", [](auto& t) { auto* s = t.controls().motion.cmbSpeed; s->setCurrentIndex(2); emit s->activated(2); }, dispid::SetSpeed, InvokeKind::Call, {std::int16_t{-3}}},
    {"SpeedFive", [](auto& t) { auto* s = t.controls().motion.cmbSpeed; s->setCurrentIndex(10); emit s->activated(10); }, dispid::SetSpeed, InvokeKind::Call, {std::int16_t{5}}},
};

void PrintTo(const Action& a, std::ostream* os) { *os << a.name; }

class OneCallPerAction : public LiveViewAndMotion, public ::testing::WithParamInterface<Action> {};

// Without a camera as well: none of these looks at the current camera.
TEST_P(OneCallPerAction, MakesExactlyItsCall)
{
    const Action& a = GetParam();
    a.act(*this);
    // An assertion that ends the test, since the lines below read calls[0].
    ASSERT_EQ(player.calls.size(), 1u) << "no CurrentCamera read, no second call";
    EXPECT_EQ(player.calls[0].id, a.id);
    EXPECT_EQ(player.calls[0].kind, a.kind);
    EXPECT_EQ(player.calls[0].args, a.args);
    EXPECT_TRUE(dialogs.boxes.empty());
}

// The row's name becomes part of the test's name, so it must be unique and made of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Controls, OneCallPerAction, ::testing::ValuesIn(actions),
                         [](const auto& info) { return std::string(info.param.name); });

// Index 0 gives a height of 240 and index 1 gives 288, while the width stays 352. Only the widget
// that holds the player is resized; the player itself gets no call.
TEST_F(LiveViewAndMotion, VideoStandardSetsTheHeightOfThePlayersPlaceNotThePlayer)
{
    QWidget* place = controls().player.Framewell1;
    EXPECT_EQ(place->size(), QSize(352, 240)) << "NTSC, selected as the window loads";
    controls().camera.cboNTSC->setCurrentIndex(1);
    EXPECT_EQ(place->size(), QSize(352, 288));
    controls().camera.cboNTSC->setCurrentIndex(0);
    EXPECT_EQ(place->size(), QSize(352, 240));
    EXPECT_TRUE(player.calls.empty());
}

// Four calls are expected in order: decoding on, decoding off, tilt, tilt. The second click on the
// same arrow must not be dropped as a repeat.
TEST_F(LiveViewAndMotion, SwitchingBackAndRepeatingMakeFreshCalls)
{
    controls().player.chkDecode->setCheckState(Qt::Checked);
    controls().player.chkDecode->setCheckState(Qt::Unchecked);
    controls().motion.imgUp->click();
    controls().motion.imgUp->click();
    ASSERT_EQ(player.calls.size(), 4u);
    EXPECT_EQ(player.calls[1].args, VariantList{false});
    EXPECT_EQ(player.calls[3].args, VariantList{std::int16_t{3}});
}

// Qt emits activated when the user picks an entry, not when code sets the index. Setting the combo
// box from code therefore must not move the speed.
TEST_F(LiveViewAndMotion, SpeedChosenByCodeSendsNothing)
{
    controls().motion.cmbSpeed->setCurrentIndex(3);
    EXPECT_TRUE(player.calls.empty());
}

TEST_F(LiveViewAndMotion, FailingPlayerCallIsReportedAndTheWindowGoesOn)
{
    // The Talk call made by checking the box below will fail with this text, which must reach the
    // message box unchanged.
    player.failOn(dispid::Talk, "Talk channel busy");
    controls().motion.chkTalk->setCheckState(Qt::Checked);
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(dialogs.boxes[0].icon, BoxIcon::Critical);
    EXPECT_EQ(dialogs.boxes[0].title, "Orvane");
    EXPECT_EQ(dialogs.boxes[0].text, "Talk channel busy");
    EXPECT_EQ(controls().motion.chkTalk->checkState(), Qt::Checked) << "the box keeps its new state";

    controls().motion.imgUp->click();
    // Counts only Tilt calls, because the record also keeps a call that failed.
    EXPECT_EQ(player.callsTo(dispid::Tilt).size(), 1u) << "the next handler still runs";
}

TEST_F(LiveViewAndMotion, TalkReleaseUnchecksTalkOnlyForTheExactCode)
{
    controls().motion.chkTalk->setCheckState(Qt::Checked);
    // Drops the Talk(true) made by checking the box, so that the counts below start from zero.
    player.clear();
    player.raiseMessage("w0083", "lower case");
    player.raiseMessage("W0084", "other code");
    EXPECT_EQ(controls().motion.chkTalk->checkState(), Qt::Checked);
    EXPECT_TRUE(player.calls.empty());

    // Only this exact code unchecks the box, and the box's own change then sends Talk(false). When
    // the message comes again the box is already unchecked, so nothing changes and no call
    // follows.
    player.raiseMessage("W0083", "released");
    EXPECT_EQ(controls().motion.chkTalk->checkState(), Qt::Unchecked);
    ASSERT_EQ(player.calls.size(), 1u);
    EXPECT_EQ(player.calls[0].id, dispid::Talk);
    EXPECT_EQ(player.calls[0].args, VariantList{false});

    player.raiseMessage("W0083", "again");
    EXPECT_EQ(player.calls.size(), 1u) << "an unchecked box calls nothing";
}

// The play toggle: what each click calls, and the caption and tag after it.
struct PlayCase {
    const char* name;
    // What the player answers when asked for its current camera; empty means there is none.
    std::string camera;
    // The button's tag holds the play state: "0" means a click starts playing, and any other text
    // means it pauses.
    const char* tagBefore;
    bool audio;
    const char* failure; // the Playing call fails with this, when set
    // The whole expected sequence, including a call that is made and then fails.
    std::vector<std::pair<DispId, VariantList>> calls;
    const char* caption;
    const char* tagAfter;
};

void PrintTo(const PlayCase& c, std::ostream* os) { *os << c.name; }

class PlayToggle : public LiveViewAndMotion, public ::testing::WithParamInterface<PlayCase> {};

TEST_P(PlayToggle, CallsThePlayerThenSetsCaptionAndTag)
{
    const PlayCase& c = GetParam();
    player.camera = c.camera;
    controls().player.cmdPlay->setProperty("tag", QString(c.tagBefore));
    // The record is not cleared between here and the click, so the expected lists also require
    // that changing the audio box calls nothing by itself.
    controls().player.chkAudio->setCheckState(c.audio ? Qt::Checked : Qt::Unchecked);
    if (c.failure)
        player.failOn(dispid::Playing, c.failure);
    controls().player.cmdPlay->click();

    ASSERT_EQ(player.calls.size(), c.calls.size());
    for (std::size_t i = 0; i < c.calls.size(); ++i) {
        EXPECT_EQ(player.calls[i].id, c.calls[i].first) << i;
        EXPECT_EQ(player.calls[i].args, c.calls[i].second) << i;
    }
    EXPECT_EQ(controls().player.cmdPlay->text(), c.caption);
    EXPECT_EQ(controls().player.cmdPlay->property("tag").toString(), c.tagAfter);
    EXPECT_EQ(dialogs.boxes.size(), c.failure ? 1u : 0u);
    // EXPECT_EQ does not end the test, so the list is checked again before its first box is read.
    if (c.failure && !dialogs.boxes.empty()) {
        EXPECT_EQ(dialogs.boxes[0].text, c.failure);
    }
}

const VariantList on{true};
const VariantList off{false};

// Audio is enabled only on a start with the box checked, while Property24 and Property33 are set
// to true after a pause as well. A failed Playing call ends the sequence, and caption and tag stay
// as they were. The test sets only the tag, so "Play" in the rows that change nothing is the
// caption the window opened with.
INSTANTIATE_TEST_SUITE_P(
    Clicks, PlayToggle,
    ::testing::Values(
        PlayCase{"WithoutCameraOnlyReadsTheCurrentCamera", "", "0", true, nullptr,
                 {{dispid::CurrentCamera, {}}}, "Play", "0"},
        PlayCase{"StartWithAudio", "cam", "0", true, nullptr,
                 {{dispid::CurrentCamera, {}}, {dispid::Playing, on}, {dispid::AudioEnabled, on},
                  {dispid::Property24, on}, {dispid::Property33, on}},
                 "Pause", "1"},
        PlayCase{"StartWithoutAudioLeavesAudioAlone", "cam", "0", false, nullptr,
                 {{dispid::CurrentCamera, {}}, {dispid::Playing, on}, {dispid::Property24, on},
                  {dispid::Property33, on}},
                 "Pause", "1"},
        PlayCase{"PauseNeverTouchesTheAudio", "cam", "1", true, nullptr,
                 {{dispid::CurrentCamera, {}}, {dispid::Playing, off}, {dispid::Property24, on},
                  {dispid::Property33, on}},
                 "Play", "0"},
        PlayCase{"AnyOtherTagCountsAsPlaying", "cam", "x", false, nullptr,
                 {{dispid::CurrentCamera, {}}, {dispid::Playing, off}, {dispid::Property24, on},
                  {dispid::Property33, on}},
                 "Play", "0"},
        PlayCase{"FailedStartKeepsThePlayState", "cam", "0", true, "Player not ready",
                 {{dispid::CurrentCamera, {}}, {dispid::Playing, on}}, "Play", "0"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace

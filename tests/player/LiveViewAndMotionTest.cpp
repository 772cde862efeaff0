#include "ConsoleFixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QToolButton>

#include <functional>

namespace {

class LiveViewAndMotion : public ConsoleFixture {
public:
    void SetUp() override
    {
        ConsoleFixture::SetUp();
        openConsole();
        player.clear();
    }
    QWidget* control(const char* name) { return form->findChild<QWidget*>(name); }
};

// One user action and the one player call it must make.
struct Action {
    const char* name;
    std::function<void(LiveViewAndMotion&)> act;
    DispId id;
    InvokeKind kind;
    VariantList args;
};

void click(QWidget* w)
{
    if (auto* button = qobject_cast<QAbstractButton*>(w))
        button->click();
}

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
    {"PalHeight288", [](auto& t) { t.controls().camera.cboNTSC->setCurrentIndex(1); }, dispid::Height, InvokeKind::Put, {288.0f}},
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
    ASSERT_EQ(player.calls.size(), 1u) << "no CurrentCamera read, no second call";
    EXPECT_EQ(player.calls[0].id, a.id);
    EXPECT_EQ(player.calls[0].kind, a.kind);
    EXPECT_EQ(player.calls[0].args, a.args);
    EXPECT_TRUE(dialogs.boxes.empty());
}

INSTANTIATE_TEST_SUITE_P(Controls, OneCallPerAction, ::testing::ValuesIn(actions),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(LiveViewAndMotion, SwitchingBackAndRepeatingMakeFreshCalls)
{
    controls().camera.cboNTSC->setCurrentIndex(1);
    controls().camera.cboNTSC->setCurrentIndex(0);
    controls().player.chkDecode->setCheckState(Qt::Checked);
    controls().player.chkDecode->setCheckState(Qt::Unchecked);
    controls().motion.imgUp->click();
    controls().motion.imgUp->click();
    ASSERT_EQ(player.calls.size(), 6u);
    EXPECT_EQ(player.calls[1].args, VariantList{240.0f});
    EXPECT_EQ(player.calls[3].args, VariantList{false});
    EXPECT_EQ(player.calls[5].args, VariantList{std::int16_t{3}});
}

TEST_F(LiveViewAndMotion, SpeedChosenByCodeSendsNothing)
{
    controls().motion.cmbSpeed->setCurrentIndex(3);
    EXPECT_TRUE(player.calls.empty());
}

TEST_F(LiveViewAndMotion, FailingPlayerCallIsReportedAndTheWindowGoesOn)
{
    player.failOn(dispid::Talk, "Talk channel busy");
    controls().motion.chkTalk->setCheckState(Qt::Checked);
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(dialogs.boxes[0].icon, BoxIcon::Critical);
    EXPECT_EQ(dialogs.boxes[0].title, "Orvane");
    EXPECT_EQ(dialogs.boxes[0].text, "Talk channel busy");
    EXPECT_EQ(controls().motion.chkTalk->checkState(), Qt::Checked) << "the box keeps its new state";

    controls().motion.imgUp->click();
    EXPECT_EQ(player.callsTo(dispid::Tilt).size(), 1u) << "the next handler still runs";
}

TEST_F(LiveViewAndMotion, TalkReleaseUnchecksTalkOnlyForTheExactCode)
{
    controls().motion.chkTalk->setCheckState(Qt::Checked);
    player.clear();
    player.raiseMessage("w0083", "lower case");
    player.raiseMessage("W0084", "other code");
    EXPECT_EQ(controls().motion.chkTalk->checkState(), Qt::Checked);
    EXPECT_TRUE(player.calls.empty());

    player.raiseMessage("W0083", "released");
    EXPECT_EQ(controls().motion.chkTalk->checkState(), Qt::Unchecked);
    ASSERT_EQ(player.calls.size(), 1u);
    EXPECT_EQ(player.calls[0].id, dispid::Talk);
    EXPECT_EQ(player.calls[0].args, VariantList{false});

    player.raiseMessage("W0083", "again");
    EXPECT_EQ(player.calls.size(), 1u) << "an unchecked box calls nothing";
}

TEST_F(LiveViewAndMotion, PlayWithoutCameraReadsOnlyTheCurrentCamera)
{
    controls().player.cmdPlay->click();
    ASSERT_EQ(player.calls.size(), 1u);
    EXPECT_EQ(player.calls[0].id, dispid::CurrentCamera);
    EXPECT_EQ(controls().player.cmdPlay->text(), "Play");
    EXPECT_EQ(controls().player.cmdPlay->property("tag").toString(), "0");
}

TEST_F(LiveViewAndMotion, PlayAndPauseWithACamera)
{
    player.camera = "cam";
    controls().player.chkAudio->setCheckState(Qt::Checked);
    controls().player.cmdPlay->click();
    const auto started = player.callsExcept();
    ASSERT_EQ(started.size(), 4u);
    EXPECT_EQ(started[0].id, dispid::Playing);
    EXPECT_EQ(started[0].args, VariantList{true});
    EXPECT_EQ(started[1].id, dispid::AudioEnabled);
    EXPECT_EQ(started[2].id, dispid::Property24);
    EXPECT_EQ(started[3].id, dispid::Property33);
    EXPECT_EQ(controls().player.cmdPlay->text(), "Pause");
    EXPECT_EQ(controls().player.cmdPlay->property("tag").toString(), "1");

    player.clear();
    controls().player.cmdPlay->click();
    const auto paused = player.callsExcept();
    ASSERT_EQ(paused.size(), 3u) << "pausing never touches the audio";
    EXPECT_EQ(paused[0].id, dispid::Playing);
    EXPECT_EQ(paused[0].args, VariantList{false});
    EXPECT_EQ(controls().player.cmdPlay->text(), "Play");
}

TEST_F(LiveViewAndMotion, PlayWithoutAudioLeavesAudioAlone)
{
    player.camera = "cam";
    controls().player.cmdPlay->click();
    EXPECT_TRUE(player.callsTo(dispid::AudioEnabled).empty());
}

TEST_F(LiveViewAndMotion, FailedStartKeepsThePlayState)
{
    player.camera = "cam";
    player.failOn(dispid::Playing, "Player not ready");
    controls().player.cmdPlay->click();
    EXPECT_EQ(controls().player.cmdPlay->text(), "Play");
    EXPECT_EQ(controls().player.cmdPlay->property("tag").toString(), "0");
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(dialogs.boxes[0].text, "Player not ready");
}

} // namespace

/*
 * Exercises the simulated player through invoke(), the same entry point a PlayerControl offers the
 * console. Results are read back from CurrentCamera, from state() and trace(), from the message
 * sink and from pixels grabbed off the widget. The base fixture holds a player of fixed size with
 * a short talk release; the fixtures derived from it add bad calls, a sink that answers, or a way
 * to cut out parts of the picture. The talk tests have to run the Qt event loop, since the release
 * comes only after a delay.
 */
#include "Failure.h"
#include "SimulatedPlayer.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QTest>

#include <chrono>
#include <cmath>

using namespace std::chrono_literals;

namespace {

// Short, so that waiting six times as long, which the talk tests do to rule out a further report,
// takes only 300 ms.
constexpr auto shortTalkRelease = 50ms;
// Matches no other argument, so finding it in a camera name or trace line means the password
// itself was written there.
const std::string password = "Pw-9x!secret";

// AddCamera's 22 arguments as the console packs them.
VariantList addCameraArgs(std::int16_t* cameraNumber)
{
    // Typed as 16 bits, because a plain 0 is an int and the player checks the exact type of each
    // argument.
    const std::int16_t zero = 0;
    // Tests replace entries by their index from zero: 2, 8 and 19 are the texts that name the
    // camera, 9 is its port and 12 is the reference that receives its number. The password is
    // last, at 21.
    return {std::int16_t{2}, std::int16_t{1}, std::string("di_DLinkCam3"), std::int16_t{7},
            std::int16_t{100}, std::int16_t{0}, std::string("10.0.0.5"), std::int32_t{8000},
            std::string("192.168.1.64"), std::int32_t{80}, std::int16_t{1}, std::int16_t{3},
            Int16Ref{cameraNumber}, zero, zero, zero, std::int16_t{2}, zero, std::string("test"),
            std::string("A3!B1!C1!D1"), std::string("admin"), password};
}

class SimulatedPlayerTest : public ::testing::Test {
protected:
    // The size is fixed because the drawing tests cut out areas by pixel position.
    SimulatedPlayerTest() { player.resize(352, 288); }

    // Takes the list by value because the player's invoke() needs a list it may modify, which a
    // temporary cannot be.
    Variant invoke(DispId id, InvokeKind kind, VariantList args = {})
    {
        return player.invoke(id, kind, args);
    }
    void put(DispId id, Variant value) { invoke(id, InvokeKind::Put, {std::move(value)}); }
    void call(DispId id, VariantList args = {}) { invoke(id, InvokeKind::Call, std::move(args)); }
    std::string currentCamera()
    {
        // std::get throws if the answer is not a string, so a wrong type fails the test.
        return std::get<std::string>(invoke(dispid::CurrentCamera, InvokeKind::Get));
    }
    void addCamera() { call(dispid::AddCamera, addCameraArgs(&cameraNumber)); }

    // Declared before the player and so destroyed after it, since addCamera() hands the player its
    // address.
    std::int16_t cameraNumber = 0;
    SimulatedPlayer player{nullptr, shortTalkRelease};
};

TEST_F(SimulatedPlayerTest, CurrentCameraNamesTheAddedCameraUntilRemoved)
{
    EXPECT_EQ(currentCamera(), "");

    addCamera();
    const std::string camera = currentCamera();
    EXPECT_NE(camera.find("di_DLinkCam3"), std::string::npos) << camera;
    EXPECT_NE(camera.find("192.168.1.64:80"), std::string::npos) << camera;
    EXPECT_NE(camera.find("A3!B1!C1!D1"), std::string::npos) << camera;

    call(dispid::RemoveCameras);
    EXPECT_EQ(currentCamera(), "");
}

// The console takes an empty CurrentCamera to mean that there is no camera. The name must
// therefore not become empty even when the three texts it is built from are.
TEST_F(SimulatedPlayerTest, CameraWithEmptyFieldsStillCountsAsCurrent)
{
    VariantList args = addCameraArgs(nullptr);
    for (std::size_t text : {2u, 8u, 19u})
        args[text] = std::string();
    call(dispid::AddCamera, args);
    EXPECT_FALSE(currentCamera().empty());
}

TEST_F(SimulatedPlayerTest, PasswordIsNeitherNamedNorTraced)
{
    addCamera();
    EXPECT_EQ(currentCamera().find(password), std::string::npos);

    // Without this flag the loop would also pass on a trace that is empty or has no AddCamera
    // line.
    bool addCameraTraced = false;
    for (const std::string& line : player.trace().lines()) {
        EXPECT_EQ(line.find(password), std::string::npos) << line;
        if (line.find("AddCamera(") != std::string::npos) {
            addCameraTraced = true;
            // The account stays readable and only the last argument is masked.
            EXPECT_NE(line.find("\"admin\", ***)"), std::string::npos) << line;
        }
    }
    EXPECT_TRUE(addCameraTraced);
}

// Of eight calls the two oldest are dropped, so the trace runs from Pan(3) to Pan(8).
TEST_F(SimulatedPlayerTest, TraceKeepsTheLastSixCallsWithTheirArguments)
{
    for (std::int16_t step = 1; step <= 8; ++step)
        call(dispid::Pan, {step});
    const auto& lines = player.trace().lines();
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_NE(lines.front().find("Pan(3)"), std::string::npos) << lines.front();
    EXPECT_NE(lines.back().find("Pan(8)"), std::string::npos) << lines.back();
}

// A call the player cannot serve fails like an automation error, with a
// description that says what was wrong, and changes nothing.
struct BadCall {
    const char* name;
    DispId id;
    InvokeKind kind;
    VariantList args;
    // Fragments that must each occur somewhere in the description; their order and the words
    // between them are left open.
    std::vector<std::string> described;
};

class SimulatedPlayerBadCall : public SimulatedPlayerTest,
                               public ::testing::WithParamInterface<BadCall> {};

TEST_P(SimulatedPlayerBadCall, FailsWithAReadableDescription)
{
    const BadCall& bad = GetParam();
    // The row is const, while invoke() takes a list it may change, so it works on a copy.
    VariantList args = bad.args;
    try {
        player.invoke(bad.id, bad.kind, args);
        // Reached only if the call did not throw. An exception of another type than Failure is not
        // caught here and fails the test as well.
        FAIL() << "the call was accepted";
    } catch (const Failure& failure) {
        const std::string description = failure.what();
        for (const std::string& part : bad.described)
            EXPECT_NE(description.find(part), std::string::npos) << description;
    }
    // The trace is checked before currentCamera() is called, because that is itself a call to the
    // player. A refused call must leave no line and no movement behind.
    EXPECT_TRUE(player.trace().lines().empty());
    EXPECT_EQ(player.state().view.pan, 0);
    EXPECT_EQ(currentCamera(), "");
}

// Replaces one argument of an otherwise good call, so only that one can be at fault. The index
// counts from zero while descriptions count from one: index 9 is reported as argument 10.
VariantList addCameraWith(std::size_t index, Variant value)
{
    VariantList args = addCameraArgs(nullptr);
    args[index] = std::move(value);
    return args;
}

// The number of arguments is checked before their types: the 21 zeros of ShortAddCamera also have
// wrong types, yet the count is what gets reported. Types must match exactly, so a 32-bit 3 is
// refused for Pan although the value would fit 16 bits, and a 1 is not accepted as a boolean.
INSTANTIATE_TEST_SUITE_P(
    Calls, SimulatedPlayerBadCall,
    ::testing::Values(
        BadCall{"UnknownId", 99, InvokeKind::Call, {}, {"Member not found", "99"}},
        BadCall{"MethodAsProperty", dispid::Pan, InvokeKind::Put, {std::int16_t{3}},
                {"Member not found", "Pan", "method"}},
        BadCall{"ReadOfWriteOnly", dispid::Playing, InvokeKind::Get, {}, {"Playing"}},
        BadCall{"MissingArgument", dispid::Pan, InvokeKind::Call, {},
                {"Invalid number of parameters", "Pan", "takes 1, got 0"}},
        BadCall{"ArgumentToGet", dispid::CurrentCamera, InvokeKind::Get, {std::int16_t{1}},
                {"Invalid number of parameters", "CurrentCamera"}},
        BadCall{"ShortAddCamera", dispid::AddCamera, InvokeKind::Call,
                VariantList(21, std::int16_t{0}), {"AddCamera", "takes 22, got 21"}},
        BadCall{"PanWith32Bits", dispid::Pan, InvokeKind::Call, {std::int32_t{3}},
                {"Type mismatch", "argument 1 of Pan", "VT_I2", "got VT_I4"}},
        BadCall{"TalkWithNumber", dispid::Talk, InvokeKind::Call, {std::int16_t{1}},
                {"Type mismatch", "Talk", "VT_BOOL"}},
        // The host's site serves Height; a player has no such member.
        BadCall{"HeightIsTheSites", dispid::Height, InvokeKind::Put, {288.0f}, {"Member not found", "2147549190"}},
        BadCall{"PortAsText", dispid::AddCamera, InvokeKind::Call,
                addCameraWith(9, std::string("80")),
                {"Type mismatch", "argument 10 of AddCamera", "VT_I4", "got VT_BSTR"}},
        BadCall{"CameraNumberByValue", dispid::AddCamera, InvokeKind::Call,
                addCameraWith(12, std::int16_t{0}),
                {"Type mismatch", "argument 13 of AddCamera", "by reference"}}),
    [](const auto& info) { return std::string(info.param.name); });

// The number comes back through the reference in argument 13. It starts at 0 in the fixture, so 1
// shows that the player wrote it.
TEST_F(SimulatedPlayerTest, AddCameraGivesTheCameraItsNumber)
{
    addCamera();
    EXPECT_EQ(cameraNumber, 1);
    call(dispid::AddCamera, addCameraArgs(nullptr)); // a null reference is left alone
    EXPECT_FALSE(currentCamera().empty());
}

TEST_F(SimulatedPlayerTest, PanTiltZoomStepsMoveTheViewAndHomeResetsIt)
{
    call(dispid::Pan, {std::int16_t{3}});
    call(dispid::Pan, {std::int16_t{3}});
    call(dispid::Tilt, {std::int16_t{-3}});
    call(dispid::Zoom, {std::int16_t{3}});
    // A reference, not a copy, so the checks further down see the state after each later call.
    const PtzView& view = player.state().view;
    EXPECT_EQ(view.pan, 6);
    EXPECT_EQ(view.tilt, -3);
    // Steps add up, as 3 and 3 give a pan of 6, but the test leaves open how much one zoom step
    // enlarges. Only the factor after Home is exact.
    EXPECT_GT(view.zoomFactor(), 1.0);

    // Each motion command replaces the mode before it. StopMotion leaves Stopped, whereas Home
    // also returns the mode to Manual.
    call(dispid::Cruise, {std::int16_t{1}});
    EXPECT_EQ(view.mode, MotionMode::Cruise);
    call(dispid::Patrol, {std::int16_t{1}});
    EXPECT_EQ(view.mode, MotionMode::Patrol);
    call(dispid::StopMotion);
    EXPECT_EQ(view.mode, MotionMode::Stopped);

    call(dispid::Home, {std::int16_t{0}});
    EXPECT_EQ(view.pan, 0);
    EXPECT_EQ(view.tilt, 0);
    EXPECT_EQ(view.zoomFactor(), 1.0);
    EXPECT_EQ(view.mode, MotionMode::Manual);
}

// The talk release, with the console's answer: it unchecks Talk, which calls
// Talk(false) back into the player from inside the report.
class SimulatedPlayerTalk : public SimulatedPlayerTest {
protected:
    SimulatedPlayerTalk()
    {
        // The code is stored before the call back into the player, so a second report set off by
        // that call would show up as a second entry.
        player.setMessageSink([this](const std::string& code, const std::string&) {
            codes.push_back(code);
            call(dispid::Talk, {false});
        });
    }

    std::vector<std::string> codes;
};

TEST_F(SimulatedPlayerTalk, ReleaseReportsW0083Once)
{
    call(dispid::Talk, {true});
    EXPECT_TRUE(player.state().talk);
    // Runs the event loop until the first report arrives, for at most ten seconds, so a slow
    // machine does not fail the test.
    ASSERT_TRUE(QTest::qWaitFor([this] { return !codes.empty(); }, 10000));
    // Waits 300 ms more, six release periods, in which a repeated report would have time to
    // arrive.
    QTest::qWait(int(shortTalkRelease.count()) * 6);
    EXPECT_EQ(codes, std::vector<std::string>{"W0083"});
    EXPECT_FALSE(player.state().talk);
}

// Talk goes off with no wait in between, well before the 50 ms are over. The release that was
// pending must then stay silent, even after six periods.
TEST_F(SimulatedPlayerTalk, TalkSwitchedOffBeforeReleaseReportsNothing)
{
    call(dispid::Talk, {true});
    call(dispid::Talk, {false});
    QTest::qWait(int(shortTalkRelease.count()) * 6);
    EXPECT_TRUE(codes.empty());
}

TEST_F(SimulatedPlayerTest, ACameraAddedWhilePausedSaysToPressPlay)
{
    // The band under the pause sign in the middle of the picture.
    const auto brightUnderTheSign = [this] {
        const QImage whole = player.grab().toImage();
        // The picture begins at row 34, below the chips. At a height of 288 the middle is row 161,
        // so the band covers rows 179 to 194.
        const int middle = (34 + whole.height()) / 2;
        int bright = 0;
        for (int y = middle + 18; y < middle + 34; ++y)
            for (int x = 0; x < whole.width(); ++x)
                bright += qGray(whole.pixel(x, y)) > 200;
        return bright;
    };
    addCamera();
    const int paused = brightUnderTheSign();
    put(dispid::Playing, true);
    // The scene has bright pixels of its own, so the two counts are compared instead of expecting
    // none while playing. The margin of 20 keeps a small difference from passing as words.
    EXPECT_GT(paused, brightUnderTheSign() + 20) << "the words go once it plays";
}

// Each thing the console asks shows in the picture: the part of the widget
// where it shows differs from the picture before the call.
enum class Shows { Scene, Chips };

struct VisibleCall {
    const char* name;
    DispId id;
    InvokeKind kind;
    // An empty Variant means that the call takes no argument, as for RemoveCameras.
    Variant arg;
    Shows where;
};

class SimulatedPlayerDraws : public SimulatedPlayerTest,
                             public ::testing::WithParamInterface<VisibleCall> {
protected:
    // Left of the view readout, above the trace.
    QImage part(Shows where)
    {
        const QImage whole = player.grab().toImage();
        // The chips are rows 18 to 33 over the full width; the scene part is columns 0 to 169 of
        // rows 64 to 193. Calls are also written to the trace, so comparing whole pictures would
        // find a difference even if the scene ignored the call.
        return where == Shows::Chips ? whole.copy(0, 18, 352, 16) : whole.copy(0, 64, 170, 130);
    }
};

TEST_P(SimulatedPlayerDraws, WhatItWasAsked)
{
    // A camera has to be present and playing first, or pausing, switching decoding off and
    // removing the camera would have nothing to change in the picture.
    addCamera();
    put(dispid::Playing, true);
    const VisibleCall& asked = GetParam();
    const QImage before = part(asked.where);

    VariantList args;
    // An empty Variant must not be passed on as an argument, since the player refuses a call with
    // the wrong number of them.
    if (!std::holds_alternative<std::monostate>(asked.arg))
        args.push_back(asked.arg);
    player.invoke(asked.id, asked.kind, args);
    EXPECT_NE(part(asked.where), before);
}

// Each value must differ from what the player has after a camera was added and started, or the two
// pictures would be equal. That is why Pause and DecodingOff put false, while Talk and Audio use
// true.
INSTANTIATE_TEST_SUITE_P(
    Calls, SimulatedPlayerDraws,
    ::testing::Values(
        VisibleCall{"Contrast", dispid::Contrast, InvokeKind::Put, std::int16_t{60}, Shows::Scene},
        VisibleCall{"Hue", dispid::Hue, InvokeKind::Put, std::int16_t{40}, Shows::Scene},
        VisibleCall{"Brightness", dispid::Brightness, InvokeKind::Put, std::int16_t{40}, Shows::Scene},
        VisibleCall{"Saturation", dispid::Saturation, InvokeKind::Put, std::int16_t{80}, Shows::Scene},
        VisibleCall{"Compression", dispid::Compression, InvokeKind::Put, std::int16_t{1}, Shows::Scene},
        VisibleCall{"Pan", dispid::Pan, InvokeKind::Call, std::int16_t{3}, Shows::Scene},
        VisibleCall{"Tilt", dispid::Tilt, InvokeKind::Call, std::int16_t{-3}, Shows::Scene},
        VisibleCall{"Zoom", dispid::Zoom, InvokeKind::Call, std::int16_t{3}, Shows::Scene},
        VisibleCall{"Pause", dispid::Playing, InvokeKind::Put, false, Shows::Scene},
        VisibleCall{"DecodingOff", dispid::Decoding, InvokeKind::Put, false, Shows::Scene},
        VisibleCall{"RemoveCameras", dispid::RemoveCameras, InvokeKind::Call, {}, Shows::Scene},
        VisibleCall{"Talk", dispid::Talk, InvokeKind::Call, true, Shows::Chips},
        VisibleCall{"Speed", dispid::SetSpeed, InvokeKind::Call, std::int16_t{-4}, Shows::Chips},
        VisibleCall{"Cruise", dispid::Cruise, InvokeKind::Call, std::int16_t{1}, Shows::Chips},
        VisibleCall{"Audio", dispid::AudioEnabled, InvokeKind::Put, true, Shows::Chips}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace

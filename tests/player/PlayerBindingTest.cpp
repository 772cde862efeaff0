/*
 * Checks how PlayerBinding turns its named calls into invoke() calls on the player it wraps, and
 * how it handles an answer of the wrong type. One test runs a table of calls against a
 * RecordingPlayer and compares the id and kind of each; the other wraps a player that answers
 * CurrentCamera with a number. Arguments are not compared here, only that one call arrives with
 * the right id and kind.
 */
#include "FailureOf.h"
#include "PlayerBinding.h"
#include "RecordingPlayer.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// Every dispatch id the console uses, written out as the number the player
// knows it by, so that a wrong constant is caught.
TEST(PlayerBinding, EachNamedCallUsesItsDispatchIdAndKind)
{
    // One binding call and the single invoke it must cause. The call takes the binding as a
    // parameter because each row gets a new one in the loop.
    struct Row {
        const char* name;
        std::function<void(PlayerBinding&)> call;
        DispId id;
        InvokeKind kind;
    };
    // The AddCamera row captures camera by reference and camera points at this variable, so both
    // must stay alive until the loop has ended.
    std::int16_t out = 0;
    AddCameraArgs camera;
    camera.out = &out;
    // Writing a property is a Put, reading one is a Get and a method is a Call; CurrentCamera is
    // the only Get. Add a row here when the binding gains a call, with its id as a plain number
    // and not as the dispid constant.
    const Row rows[] = {
        {"Playing", [](PlayerBinding& p) { p.setPlaying(true); }, 3, InvokeKind::Put},
        {"Compression", [](PlayerBinding& p) { p.setCompression(5); }, 11, InvokeKind::Put},
        {"CurrentCamera", [](PlayerBinding& p) { p.currentCamera(); }, 20, InvokeKind::Get},
        {"AudioEnabled", [](PlayerBinding& p) { p.setAudioEnabled(true); }, 22, InvokeKind::Put},
        {"Property24", [](PlayerBinding& p) { p.setProperty24(true); }, 24, InvokeKind::Put},
        {"Brightness", [](PlayerBinding& p) { p.setBrightness(1); }, 29, InvokeKind::Put},
        {"Contrast", [](PlayerBinding& p) { p.setContrast(1); }, 30, InvokeKind::Put},
        {"Saturation", [](PlayerBinding& p) { p.setSaturation(1); }, 31, InvokeKind::Put},
        {"Hue", [](PlayerBinding& p) { p.setHue(1); }, 32, InvokeKind::Put},
        {"Property33", [](PlayerBinding& p) { p.setProperty33(true); }, 33, InvokeKind::Put},
        {"Decoding", [](PlayerBinding& p) { p.setDecoding(false); }, 37, InvokeKind::Put},
        {"AddCamera", [&camera](PlayerBinding& p) { p.addCamera(camera); }, 38, InvokeKind::Call},
        {"RemoveCameras", [](PlayerBinding& p) { p.removeCameras(); }, 41, InvokeKind::Call},
        {"Pan", [](PlayerBinding& p) { p.pan(3); }, 43, InvokeKind::Call},
        {"Tilt", [](PlayerBinding& p) { p.tilt(3); }, 44, InvokeKind::Call},
        {"Zoom", [](PlayerBinding& p) { p.zoom(3); }, 45, InvokeKind::Call},
        {"Cruise", [](PlayerBinding& p) { p.cruise(1); }, 46, InvokeKind::Call},
        {"StopMotion", [](PlayerBinding& p) { p.stopMotion(); }, 52, InvokeKind::Call},
        {"Home", [](PlayerBinding& p) { p.home(0); }, 53, InvokeKind::Call},
        {"SetSpeed", [](PlayerBinding& p) { p.setSpeed(-5); }, 56, InvokeKind::Call},
        {"Patrol", [](PlayerBinding& p) { p.patrol(1); }, 59, InvokeKind::Call},
        {"Talk", [](PlayerBinding& p) { p.talk(true); }, 60, InvokeKind::Call},
        {"RefreshLocale", [](PlayerBinding& p) { p.refreshLocale(); }, 61, InvokeKind::Call},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A new recorder for each row keeps the count at one and makes calls[0] the call of this
        // row.
        RecordingPlayer recorder;
        recorder.camera = "cam";
        PlayerBinding binding(recorder);
        row.call(binding);
        ASSERT_EQ(recorder.calls.size(), 1u);
        EXPECT_EQ(recorder.calls[0].id, row.id);
        EXPECT_EQ(recorder.calls[0].kind, row.kind);
    }
    // The one id the window's site of the player serves.
    EXPECT_EQ(dispid::Height, 0x80010006u);
}

// A player whose CurrentCamera answers something that is no text.
class NumberAnsweringPlayer : public PlayerControl {
public:
    // Answers each call with a 16-bit number, so currentCamera() receives a Variant that holds no
    // string.
    Variant invoke(DispId, InvokeKind, VariantList&) override { return std::int16_t{1}; }
    void setMessageSink(MessageSink) override {}
};

TEST(PlayerBinding, ACurrentCameraThatIsNoTextIsAFailure)
{
    NumberAnsweringPlayer odd;
    PlayerBinding binding(odd);
    // The call is wrapped in a lambda so that it runs inside failureOf(), which yields the
    // failure's text. That text must name both the kind of error and the member that caused it.
    const std::string description = failureOf([&] { binding.currentCamera(); });
    EXPECT_NE(description.find("Type mismatch"), std::string::npos) << description;
    EXPECT_NE(description.find("CurrentCamera"), std::string::npos) << description;
}

} // namespace

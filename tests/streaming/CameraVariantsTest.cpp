// The player against cameras that behave like common models, each one a
// camsim variant: it adds the camera, shows pictures of the profile's size,
// and a step of the head shows in the picture as camsim's scene predicts.
// Then what the player learns of a camera after the add: a question the
// camera leaves unanswered is said by the command that needs its answer.
#include "CamsimCamera.h"
#include "CamsimProcess.h"
#include "PlayerBinding.h"
#include "Scene.h"
#include "ShownView.h"
#include "StreamingPlayer.h"
#include "Trace.h"
#include "WaitForEvents.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;

// A player of its own, with a trace, showing camera 1 of a camsim.
struct PlayerOfCamsim {
    explicit PlayerOfCamsim(const std::vector<std::string>& options, int cameraTimeoutSeconds = 10)
        : camsim(1, options), player([&] {
              StreamingSettings settings;
              settings.trace = &trace;
              settings.cameraTimeoutSeconds = cameraTimeoutSeconds;
              return settings;
          }())
    {
        player.resize(352, 288);
        player.show();
    }

    void add()
    {
        binding.addCamera(camsimCamera(camsim.onvifPort()));
    }

    bool nextPicture()
    {
        const std::uint64_t seen = player.picturesShown();
        return waitUntil([&] { return player.picturesShown() > seen; });
    }

    // Pictures show the view of the head at `at`, standing there: a head
    // that only passes by shows it in fewer pictures in a row.
    bool showsTheHeadStandingAt(const Scene& scene, const PtzPosition& at)
    {
        int inARow = 0;
        return waitUntil([&] {
            inARow = nextPicture() && showsTheView(player.picture(), scene, at) ? inARow + 1 : 0;
            return inARow >= PicturesStanding;
        });
    }

    // At full speed a head passes the width of a landmark's middle in about
    // four pictures.
    static constexpr int PicturesStanding = 8;

    // Whether a trace entry's what or outcome holds these words.
    bool traced(const std::string& words) const
    {
        for (const auto& entry : trace.entries())
            if ((entry->what + " " + entry->outcome).find(words) != std::string::npos)
                return true;
        return false;
    }

    std::string status() const { return player.statusLine().toStdString(); }

    CamsimProcess camsim;
    Trace trace;
    StreamingPlayer player;
    PlayerBinding binding{player};
};

struct Variant {
    const char* name;
    std::vector<std::string> options;
    const char* traced; // words a trace entry holds; nullptr: nothing asked
};

void PrintTo(const Variant& variant, std::ostream* out) { *out << variant.name; }

class CameraVariant : public testing::TestWithParam<Variant> {};

TEST_P(CameraVariant, IsAddedShowsItsPictureAndMovesItsHead)
{
    const Variant& variant = GetParam();
    PlayerOfCamsim camera(variant.options);
    const Scene scene(0);
    camera.add();
    camera.binding.setPlaying(true);
    ASSERT_TRUE(camera.nextPicture()) << camera.status();
    EXPECT_EQ(camera.player.streamSize(), QSize(640, 480));
    EXPECT_TRUE(showsTheView(camera.player.picture(), scene, {})) << "the head at home";

    // One step right moves the head a tenth of its range, by the distance
    // the camera was asked to move (a move at speed for a while, at full
    // speed, ends three times as far).
    const PtzPosition stepped{0.1, 0, 0};
    ASSERT_FALSE(showsTheView(camera.player.picture(), scene, stepped)) << "the step would not show";
    camera.binding.setSpeed(5);
    camera.binding.pan(3);
    EXPECT_TRUE(camera.showsTheHeadStandingAt(scene, stepped))
        << showsTheView(camera.player.picture(), scene, stepped).message() << "; " << camera.status();
    if (variant.traced) {
        EXPECT_TRUE(camera.traced(variant.traced)) << "no trace entry says " << variant.traced;
    }
    EXPECT_EQ(camera.status().find("wren"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Cameras, CameraVariant,
    testing::Values(Variant{"DigestOnly", {"--auth", "digest"}, nullptr},
                    Variant{"DigestAndToken", {"--auth", "both"}, nullptr},
                    Variant{"ReportedHostRefuses", {"--report-host", "127.0.0.2"}, "playing rtsp://127.0.0.1:"},
                    Variant{"ClockRefused", {"--clock", "refuse"}, "the camera's clock is not read"},
                    Variant{"Soap11Only", {"--soap", "1.1"}, nullptr},
                    Variant{"Media2Only", {"--media2-only"}, nullptr},
                    Variant{"H265", {"--codec", "h265"}, nullptr}),
    [](const testing::TestParamInfo<Variant>& info) { return std::string(info.param.name); });

// The add returns once the stream opens; what the camera can do is asked
// after it, each question with its own time, and a command that needs an
// answer the camera did not give says so, never that the camera lacks it.
TEST(CameraAbilities, AQuestionLeftUnansweredIsNamedByTheCommandThatNeedsIt)
{
    constexpr int QuestionSeconds = 3;
    struct Case {
        const char* name;
        const char* unanswered;
        std::function<void(PlayerBinding&)> command;
        std::string note;
    };
    const Case cases[] = {
        {"patrol", "GetPresetTours", [](PlayerBinding& b) { b.patrol(1); },
         "Cannot patrol: the camera did not answer GetPresetTours: timed out"},
        {"compression", "GetVideoEncoderConfiguration", [](PlayerBinding& b) { b.setCompression(3); },
         "Cannot set the compression: the camera did not answer GetVideoEncoderConfiguration: timed out"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlayerOfCamsim camera({"--unanswered", c.unanswered}, QuestionSeconds);
        const auto started = std::chrono::steady_clock::now();
        camera.add();
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(QuestionSeconds))
            << "the add waited for the unanswered question";
        c.command(camera.binding);
        ASSERT_TRUE(waitUntil([&] { return camera.status().find("Cannot ") != std::string::npos; }))
            << camera.status();
        const std::string status = camera.status();
        EXPECT_EQ(status.substr(status.size() - std::min(status.size(), c.note.size())), c.note) << status;
        // A command that failed is not taken as done: asked again, it is tried again.
        c.command(camera.binding);
        EXPECT_TRUE(waitUntil([&] { return camera.status().find("Cannot ") != std::string::npos; }))
            << "not tried again: " << camera.status();
        // The other questions were answered in their own time: the head
        // still steps by its distance.
        camera.binding.setPlaying(true);
        camera.binding.setSpeed(5);
        camera.binding.pan(3);
        EXPECT_TRUE(camera.showsTheHeadStandingAt(Scene(0), {0.1, 0, 0})) << camera.status();
    }
}

} // namespace

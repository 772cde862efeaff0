// camsim's streams played by GStreamer's rtspsrc and decoded: the pictures
// have the profile's size, count their frames, and show the scene where the
// PTZ state points; the encoder follows the quality while playing; a session
// cut by --cut-rtsp-after can be started again. Tests wait on pictures and
// statuses, never on a fixed sleep.
#include "CamsimProcess.h"
#include "HeadStatus.h"
#include "OnvifRequest.h"
#include "PictureReading.h"
#include "RtspViewer.h"
#include "Scene.h"
#include "StreamProfile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

std::string absoluteMove(const PtzPosition& to)
{
    return "<tptz:AbsoluteMove><tptz:ProfileToken>main</tptz:ProfileToken><tptz:Position><tt:PanTilt x=\""
        + std::to_string(to.pan) + "\" y=\"" + std::to_string(to.tilt) + "\"/><tt:Zoom x=\"" + std::to_string(to.zoom)
        + "\"/></tptz:Position><tptz:Speed><tt:PanTilt x=\"1\" y=\"1\"/><tt:Zoom x=\"1\"/></tptz:Speed>"
          "</tptz:AbsoluteMove>";
}

TEST(LiveVideo, PicturesHaveTheProfileSizeAndCountTheirFrames)
{
    CamsimProcess camsim(1);
    for (const StreamProfile& profile : StreamSetup::standard().profiles) {
        RtspViewer viewer(profile.token == std::string("main") ? camsim.camera(0).mainUri : camsim.camera(0).subUri);
        std::optional<std::uint64_t> last;
        for (int picture = 0; picture < 8; ++picture) {
            const auto seen = viewer.next();
            ASSERT_TRUE(seen) << profile.token << ": " << viewer.error();
            EXPECT_EQ(seen->width, profile.width);
            EXPECT_EQ(seen->height, profile.height);
            const auto counter = readCounter(*seen);
            ASSERT_TRUE(counter) << profile.token << ": the frame counter cannot be read";
            if (last) {
                EXPECT_GT(*counter, *last) << profile.token;
            }
            last = counter;
        }
    }
}

struct View {
    const char* name;
    int camera;
    std::size_t profile;
    int landmark; // centred in the view
    double zoom;
};

class LiveVideoView : public testing::TestWithParam<View> {};

// After the head has moved, the picture shows the landmarks the scene puts
// in that view, each in its own colour at its predicted place; none of them
// were in view before the move.
TEST_P(LiveVideoView, PictureShowsWhatTheHeadPointsAt)
{
    const View& view = GetParam();
    CamsimProcess camsim(view.camera + 1);
    const Scene scene(view.camera);
    const PtzPosition target = lookingAt(scene, view.landmark, view.zoom);
    const std::string uri = view.profile == 0 ? camsim.camera(view.camera).mainUri : camsim.camera(view.camera).subUri;
    RtspViewer viewer(uri);

    const auto before = viewer.next();
    ASSERT_TRUE(before) << viewer.error();
    const std::vector<Sighting> atHome = sightings(*before, scene, {});
    for (const Sighting& sighting : atHome)
        EXPECT_TRUE(sighting.matches) << "before the move: " << sighting.describe();

    ASSERT_EQ(onvifCall(camsim.onvifPort(view.camera), PtzService, absoluteMove(target)).status, 200);
    ASSERT_TRUE(headAtRest(camsim.onvifPort(view.camera)));
    // Pictures drawn before the head stood still may still be on their way.
    std::vector<Sighting> seen;
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    bool allMatch = false;
    while (!allMatch && std::chrono::steady_clock::now() < deadline) {
        const auto picture = viewer.next();
        ASSERT_TRUE(picture) << viewer.error();
        seen = sightings(*picture, scene, target);
        allMatch = !seen.empty();
        for (const Sighting& sighting : seen)
            allMatch = allMatch && sighting.matches;
    }
    ASSERT_FALSE(seen.empty()) << "the view holds no landmark to check";
    for (const Sighting& sighting : seen) {
        EXPECT_TRUE(sighting.matches) << sighting.describe();
        for (const Sighting& earlier : atHome)
            EXPECT_NE(sighting.number, earlier.number) << "landmark " << sighting.number << " was in view already";
    }
    EXPECT_TRUE(std::any_of(seen.begin(), seen.end(), [&](const Sighting& s) { return s.number == view.landmark; }));
}

INSTANTIATE_TEST_SUITE_P(Moves, LiveVideoView,
                         testing::Values(View{"pan_left_tilt_up_main", 0, 0, 1, 0},
                                         View{"pan_right_zoom_in_main", 0, 0, 10, 0.5},
                                         View{"tilt_down_sub", 0, 1, 13, 0},
                                         View{"zoom_in_sub_third_camera", 2, 1, 5, 0.4}),
                         [](const testing::TestParamInfo<View>& info) { return std::string(info.param.name); });

// The quality set while a stream plays changes its bit rate at once, in the
// same session: the bytes per frame follow it, and the frames keep counting.
TEST(LiveVideo, QualityChangesTheBitRateWhilePlaying)
{
    CamsimProcess camsim(1);
    RtspViewer viewer(camsim.camera(0).subUri);
    const auto setQuality = [&](int quality) {
        return onvifCall(camsim.onvifPort(), MediaService,
                         "<trt:SetVideoEncoderConfiguration><trt:Configuration token=\"encoder_sub\"><tt:Quality>"
                             + std::to_string(quality)
                             + "</tt:Quality></trt:Configuration><trt:ForcePersistence>true</trt:ForcePersistence>"
                               "</trt:SetVideoEncoderConfiguration>")
            .status;
    };
    std::optional<std::uint64_t> lastCounter;
    // Bytes received per frame over the next `frames` frames, after letting
    // the encoder settle for `settle` frames; -1 when the stream broke off.
    const auto bytesPerFrame = [&](int settle, int frames) -> double {
        std::optional<std::uint64_t> start;
        std::uint64_t startBytes = 0;
        while (const auto picture = viewer.next()) {
            const auto counter = readCounter(*picture);
            if (!counter)
                continue; // blurred past reading at the lowest quality
            if (lastCounter && *counter <= *lastCounter)
                return -1; // counting again from 0: a new session
            lastCounter = counter;
            if (!start) {
                if (settle-- <= 0) {
                    start = counter;
                    startBytes = viewer.encodedBytes();
                }
            } else if (*counter >= *start + static_cast<std::uint64_t>(frames))
                return static_cast<double>(viewer.encodedBytes() - startBytes) / static_cast<double>(*counter - *start);
        }
        return -1;
    };
    ASSERT_EQ(setQuality(10), 200);
    const double high = bytesPerFrame(15, 45);
    ASSERT_EQ(setQuality(1), 200);
    const double low = bytesPerFrame(15, 45);
    ASSERT_GT(high, 0) << viewer.error();
    ASSERT_GT(low, 0) << viewer.error();
    EXPECT_GT(high, 2 * low) << "bytes per frame at quality 10: " << high << ", at quality 1: " << low;
}

// A cut session ends for the player; a new one is taken, and the log tells
// how the first ended.
TEST(LiveVideo, CutSessionsEndAndNewOnesAreAccepted)
{
    const std::string log = (std::filesystem::temp_directory_path() / ("camsim-cut-" + std::to_string(getpid()))).string();
    {
        CamsimProcess camsim(1, {"--cut-rtsp-after", "2", "--log", log});
        RtspViewer first(camsim.camera(0).subUri);
        ASSERT_TRUE(first.next()) << first.error();
        EXPECT_TRUE(first.ended(20s));
        RtspViewer again(camsim.camera(0).subUri);
        EXPECT_TRUE(again.next()) << again.error();
    }
    std::ifstream in(log);
    std::string line;
    std::getline(in, line);
    std::filesystem::remove(log);
    EXPECT_NE(line.find(R"("rtsp":"/camera1/sub","client":"127.0.0.1")"), std::string::npos) << line;
    EXPECT_NE(line.find(R"("end":"cut")"), std::string::npos) << line;
}

} // namespace

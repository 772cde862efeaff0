// The console's streaming player facing each of camsim's faults: a camsim
// camera added and playing, the fault caused by its request, and what the
// status line says meanwhile: a fault that takes the picture away is a lost
// stream, reconnecting, and live again with pictures within the back-off;
// one that does not (a frozen picture, a new size, the clock, the events, a
// password the session no longer needs) leaves it live throughout.
#include "CamsimCamera.h"
#include "CamsimProcess.h"
#include "OnvifRequest.h"
#include "PlayerBinding.h"
#include "StreamingPlayer.h"
#include "WaitForEvents.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

using namespace std::chrono_literals;

namespace {

struct ConsoleCase {
    const char* name;
    const char* kind;
    int seconds;
    const char* values;
    const char* lostWords; // what the status line says while it is lost; nullptr: it stays live
    const char* during;    // more the status line says while the fault lasts; nullptr: nothing
    const char* first = nullptr; // a fault started just before, as its query
};

class ConsoleFacesFaults : public testing::TestWithParam<ConsoleCase> {};

TEST_P(ConsoleFacesFaults, StatusLineSaysWhatHappenedAndThePictureComesBack)
{
    const ConsoleCase& c = GetParam();
    CamsimProcess camsim(1);
    StreamingSettings settings;
    settings.stallSeconds = 1;
    settings.cameraTimeoutSeconds = 2;
    StreamingPlayer player(std::move(settings));
    player.resize(352, 288);
    player.show();
    PlayerBinding binding(player);
    binding.addCamera(camsimCamera(camsim.onvifPort()));
    binding.setPlaying(true);
    const auto status = [&] { return player.statusLine().toStdString(); };
    const auto says = [&](const char* words, std::chrono::milliseconds limit) {
        return waitUntil([&] { return player.statusLine().contains(words); }, limit);
    };
    const auto picturesCome = [&](std::chrono::milliseconds limit) {
        const std::uint64_t seen = player.picturesShown();
        return waitUntil([&] { return player.picturesShown() > seen + 5; }, limit);
    };
    ASSERT_TRUE(says("live", 20s)) << status();
    ASSERT_TRUE(picturesCome(10s)) << status();

    const auto startFault = [&](const std::string& query) {
        HttpCall call;
        call.path = "/camsim/fault?" + query;
        call.contentType = "text/plain";
        ASSERT_EQ(withDigest(camsim.onvifPort(), call).status, 200) << query;
    };
    if (c.first)
        startFault(c.first);
    const auto started = std::chrono::steady_clock::now();
    startFault(std::string("kind=") + c.kind + "&seconds=" + std::to_string(c.seconds) + c.values);

    if (c.lostWords) {
        ASSERT_TRUE(says(c.lostWords, std::chrono::seconds(c.seconds + 3))) << status();
        EXPECT_TRUE(player.statusLine().contains("reconnecting in")) << status();
        EXPECT_EQ(player.pictureMark(), "LOST");
        // Back within the back-off once the camera is: live, with new pictures.
        ASSERT_TRUE(says("· live", std::chrono::seconds(c.seconds + 15))) << status();
        EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::seconds(c.seconds) - 100ms)
            << "live again before the fault ended";
        EXPECT_TRUE(picturesCome(10s)) << status();
        return;
    }
    if (c.during) {
        EXPECT_TRUE(says(c.during, std::chrono::seconds(c.seconds))) << status();
    }
    // Live throughout, pictures coming, until the fault has ended.
    while (std::chrono::steady_clock::now() < started + std::chrono::seconds(c.seconds) + 500ms) {
        EXPECT_TRUE(picturesCome(3s)) << c.kind << ": " << status();
        ASSERT_TRUE(player.statusLine().contains("· live")) << status();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, ConsoleFacesFaults,
    testing::Values(
        ConsoleCase{"reboot", "reboot", 3, "", "lost (", nullptr},
        ConsoleCase{"network_cut", "network-cut", 3, "", "lost (no picture for 1 s)", nullptr},
        ConsoleCase{"stall", "stall", 3, "", "lost (no picture for 1 s)", nullptr},
        // The session needs no login again: the refusal shows once a stall makes the player sign in anew.
        ConsoleCase{"password_change_in_a_stall", "password-change", 4, "", "not authorised (401", nullptr,
                    "kind=stall&seconds=2"},
        ConsoleCase{"freeze", "freeze", 3, "", nullptr, nullptr},
        ConsoleCase{"clock_jump", "clock-jump", 2, "&by=3600", nullptr, nullptr},
        ConsoleCase{"stream_change", "stream-change", 3, "&width=320&height=240", nullptr, "320×240"},
        ConsoleCase{"codec_change", "codec-change", 2, "", nullptr, nullptr},
        ConsoleCase{"drop_subscriptions", "drop-subscriptions", 1, "", nullptr, nullptr},
        ConsoleCase{"event_storm", "event-storm", 2, "&rate=50", nullptr, nullptr},
        ConsoleCase{"password_change", "password-change", 2, "", nullptr, nullptr}),
    [](const testing::TestParamInfo<ConsoleCase>& info) { return std::string(info.param.name); });

} // namespace

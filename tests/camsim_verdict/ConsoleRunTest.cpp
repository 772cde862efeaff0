// The console's own streaming player judged by camsim verdict: added, played,
// steered, its events renewed, talk, a stream cut and its return, removed.
// Every rule ends PASSED or NOT SEEN.
#include "CamsimCamera.h"
#include "LogLines.h"
#include "CamsimProcess.h"
#include "PlayerBinding.h"
#include "StreamingPlayer.h"
#include "WaitForEvents.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>

namespace {

using namespace std::chrono_literals;

// How many lines of camsim's log hold `text`.
std::size_t linesWith(const std::string& log, std::string_view text) { return logLinesWith(log, {text}).size(); }

TEST(ConsoleRun, EveryRulePassedOrNotSeen)
{
    const std::string log = (std::filesystem::path(::testing::TempDir())
                             / ("camsim-verdict-console-" + std::to_string(getpid()) + ".log"))
                                .string();
    std::filesystem::remove(log);
    {
        // Each stream cut three seconds after it starts; small pictures, so
        // the run costs little.
        const CamsimProcess camsim(1, {"--log", log, "--stream", "160x120@5", "--cut-rtsp-after", "3"});
        StreamingSettings settings;
        settings.eventTermination = 2s; // renewed several times within the run
        settings.talkSource = TalkSource::Tone;
        StreamingPlayer player(settings);
        PlayerBinding binding(player);
        player.resize(352, 288);
        player.show();
        const auto status = [&] { return player.statusLine().toStdString(); };

        binding.addCamera(camsimCamera(camsim.onvifPort()));
        binding.setPlaying(true);
        ASSERT_TRUE(waitUntil([&] { return player.statusLine().contains("live"); }, 20s)) << status();
        binding.pan(3);
        binding.tilt(-3);
        binding.zoom(3);
        binding.stopMotion();
        binding.home(0);
        binding.talk(true);
        ASSERT_TRUE(waitUntil([&] { return player.statusLine().contains(" · talking"); }, 20s)) << status();
        binding.talk(false);
        // The cut, and the stream back.
        ASSERT_TRUE(waitUntil([&] { return player.statusLine().contains("lost"); }, 20s)) << status();
        ASSERT_TRUE(waitUntil([&] { return player.statusLine().contains("live"); }, 20s)) << status();
        ASSERT_TRUE(waitUntil([&] { return linesWith(log, "\"change\":\"renewed\"") >= 1; }, 20s)) << status();
        binding.removeCameras();
        // The player's last session and subscription end after it goes:
        // talk's session, the one cut, and the last.
        EXPECT_TRUE(waitUntil([&] { return linesWith(log, "\"change\":\"unsubscribed\"") >= 1; }, 10s));
        EXPECT_TRUE(waitUntil([&] { return linesWith(log, "\"rtsp\":") >= 3; }, 10s));
    }
    const CamsimProcess::Run verdict = CamsimProcess::run({"verdict", log});
    EXPECT_EQ(verdict.status, 0) << verdict.out << verdict.err;
    EXPECT_EQ(verdict.out.find("FAILED"), std::string::npos) << verdict.out;
    // The run showed the rules something to judge.
    for (const char* rule : {"subscription-renewed PASSED", "pull-one-at-a-time PASSED", "rtsp-teardown PASSED", "rtsp-sessions-per-profile PASSED",
                             "setup-after-describe PASSED", "no-clear-password PASSED",
                             "reconnect-backoff PASSED", "operations-offered PASSED"})
        EXPECT_NE(verdict.out.find(rule), std::string::npos) << verdict.out;
    std::filesystem::remove(log);
}

} // namespace

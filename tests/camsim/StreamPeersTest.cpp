// camsim's streams read by peers written by others: Debian's ffprobe
// decodes each stream setup (codec, size, frame rate, the G.711 track) over
// each RTSP transport (UDP, TCP, tunnelled in HTTP), and Debian's motion
// daemon, watching a camera with scheduled motion, starts its events within
// the motion's spans and at no other time.
#include "CamsimProcess.h"
#include "LogLines.h"
#include "TextOf.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The address with the account in it, as ffmpeg's tools take it.
std::string withAccount(const std::string& uri)
{
    return "rtsp://root:wren@" + uri.substr(std::string("rtsp://").size());
}

struct ProbeCase {
    const char* name;
    std::vector<std::string> options;
    bool sub;
    const char* transport;
    std::string expected; // ffprobe's compact lines, one per stream
};

class StreamPeers : public testing::TestWithParam<ProbeCase> {};

TEST_P(StreamPeers, FfprobeReadsTheStream)
{
    const ProbeCase& c = GetParam();
    CamsimProcess camsim(1, c.options);
    const std::string uri = withAccount(c.sub ? camsim.camera(0).subUri : camsim.camera(0).mainUri);
    const std::string probed = commandOutput("timeout 60 ffprobe -v error -rtsp_transport " + std::string(c.transport)
                                      + " -show_entries stream=codec_name,width,height,r_frame_rate,sample_rate,channels"
                                        " -of compact=nokey=0 '"
                                      + uri + "'");
    EXPECT_EQ(probed, c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Setups, StreamPeers,
    testing::Values(
        ProbeCase{"h264_main_over_tcp", {}, false, "tcp",
                  "stream|codec_name=h264|width=640|height=480|r_frame_rate=25/1\n"},
        ProbeCase{"h265_sized_sub_over_udp", {"--codec", "h265", "--stream", "320x240@10", "--stream", "176x144@5"}, true,
                  "udp", "stream|codec_name=hevc|width=176|height=144|r_frame_rate=5/1\n"},
        ProbeCase{"h264_with_audio_over_http", {"--audio", "--stream", "800x600@20"}, false, "http",
                  "stream|codec_name=h264|width=800|height=600|r_frame_rate=20/1\n"
                  "stream|codec_name=pcm_mulaw|sample_rate=8000|channels=1|r_frame_rate=0/0\n"}),
    [](const testing::TestParamInfo<ProbeCase>& info) { return std::string(info.param.name); });

// Seconds since the epoch of a log line's "time" (UTC, ISO 8601 to the
// millisecond).
double loggedAt(const std::string& line)
{
    const std::size_t at = line.find("\"time\":\"");
    std::tm utc{};
    int milliseconds = 0;
    if (at == std::string::npos
        || std::sscanf(line.c_str() + at + 8, "%d-%d-%dT%d:%d:%d.%dZ", &utc.tm_year, &utc.tm_mon, &utc.tm_mday,
                       &utc.tm_hour, &utc.tm_min, &utc.tm_sec, &milliseconds)
               != 7)
        return -1;
    utc.tm_year -= 1900;
    utc.tm_mon -= 1;
    return static_cast<double>(timegm(&utc)) + milliseconds / 1000.0;
}

// How long after a span's end motion may still start its event.
constexpr double MotionLagSeconds = 1.5;

// motion (the daemon) watches camera 1's main stream for 20 s while the
// scene moves for 3 s every 6 s. Every event it starts lies within a span of
// motion as camsim's log tells them, or shortly after its end (the picture's
// way through RTSP, motion's decoding and its event script: a second and a
// half, far less than the 3 s of stillness before the next span), and it
// sees at least two spans.
TEST(StreamPeersMotion, MotionSeesTheScheduledMotionAndNothingElse)
{
    const fs::path folder = fs::temp_directory_path() / ("camsim-motion-" + std::to_string(getpid()));
    fs::create_directories(folder);
    const fs::path events = folder / "events";
    const fs::path script = folder / "event.sh";
    std::ofstream(script) << "#!/bin/sh\ndate +%s.%N >> '" << events.string() << "'\n";
    fs::permissions(script, fs::perms::owner_all);

    const std::string log = (folder / "camsim.log").string();
    {
        CamsimProcess camsim(1, {"--motion", "6:3", "--log", log});
        const fs::path config = folder / "motion.conf";
        // Pictures and films off, no web ports: motion only tells when an event starts.
        std::ofstream(config) << "daemon off\nsetup_mode off\nlog_level 4\nlog_file " << (folder / "motion.log").string()
                              << "\ntarget_dir " << folder.string() << "\nnetcam_url " << camsim.camera(0).mainUri
                              << "\nnetcam_userpass root:wren\nnetcam_params rtsp_transport = tcp\n"
                                 "width 640\nheight 480\nframerate 25\nthreshold 1500\ndespeckle_filter EedDl\n"
                                 "minimum_motion_frames 2\nevent_gap 2\npre_capture 0\npost_capture 0\n"
                                 "picture_output off\nmovie_output off\nwebcontrol_port 0\nstream_port 0\n"
                                 "on_event_start "
                              << script.string() << "\n";
        commandOutput("timeout 20 motion -n -c '" + config.string() + "' 2>&1");
    }
    // The spans camsim moved the scene in; one still under way ends now.
    std::vector<std::pair<double, double>> spans;
    for (const std::string& line : logLinesWith(log, {"\"motion\":"})) {
        if (line.find("\"motion\":\"start\"") != std::string::npos)
            spans.emplace_back(loggedAt(line), 1e12);
        else if (!spans.empty())
            spans.back().second = loggedAt(line);
    }
    std::vector<double> starts;
    std::ifstream in(events);
    for (double at; in >> at;)
        starts.push_back(at);
    fs::remove_all(folder);

    std::string told = "spans:";
    for (const auto& [from, to] : spans)
        told += " " + std::to_string(from) + "-" + std::to_string(to);
    told += "; events:";
    for (const double at : starts)
        told += " " + std::to_string(at);
    EXPECT_GE(starts.size(), 2u) << told;
    for (const double at : starts) {
        const bool inSpan = std::any_of(spans.begin(), spans.end(),
                                        [at](const auto& span) { return at >= span.first && at <= span.second + MotionLagSeconds; });
        EXPECT_TRUE(inSpan) << "an event at " << at << " in no span of motion; " << told;
    }
}

} // namespace

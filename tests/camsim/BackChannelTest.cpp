// The ONVIF audio back channel, from a client of the test's own built on
// GStreamer's rtspsrc (backchannel=onvif): it plays the main stream, sends a
// 1 kHz tone for two seconds and then two seconds of silence, and leaves.
// camsim's log then tells the session's sound second by second: about
// 1000 Hz at a clear level while talking, silence after.
#include "CamsimProcess.h"
#include "LogLines.h"

#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <stdexcept>
#include <thread>

namespace {

using namespace std::chrono_literals;

constexpr int PacketsPerSecond = 50; // 20 ms of G.711 each

GstElement* launch(const std::string& description)
{
    GError* error = nullptr;
    GstElement* pipeline = gst_parse_launch(description.c_str(), &error);
    if (!pipeline) {
        const std::string message = error ? error->message : "unknown";
        g_clear_error(&error);
        throw std::runtime_error("cannot build " + description + ": " + message);
    }
    return pipeline;
}

// A viewer of one stream that talks back: the stream's video into an
// appsink, and a voice (a tone, then silence) pushed packet by packet into
// the back channel the server offers.
class Talker {
public:
    explicit Talker(const std::string& uri)
        : viewer_(launch("rtspsrc name=source backchannel=onvif protocols=tcp latency=0 user-id=root user-pw=wren ! "
                         "rtph264depay ! appsink name=video sync=false max-buffers=1 drop=true")),
          voice_(launch("audiotestsrc name=tone is-live=true wave=sine freq=1000 volume=0.5 samplesperbuffer=160 ! "
                        "audio/x-raw,format=S16LE,rate=8000,channels=1 ! mulawenc ! rtppcmupay ! "
                        "appsink name=packets sync=false"))
    {
        source_ = gst_bin_get_by_name(GST_BIN(viewer_), "source");
        g_object_set(source_, "location", uri.c_str(), nullptr);
        g_signal_connect(source_, "select-stream", G_CALLBACK(selectStream), this);
        tone_ = gst_bin_get_by_name(GST_BIN(voice_), "tone");
        GstElement* packets = gst_bin_get_by_name(GST_BIN(voice_), "packets");
        GstAppSinkCallbacks callbacks{};
        callbacks.new_sample = &Talker::sendPacket;
        gst_app_sink_set_callbacks(GST_APP_SINK(packets), &callbacks, this, nullptr);
        gst_object_unref(packets);
        gst_element_set_state(viewer_, GST_STATE_PLAYING);
    }
    ~Talker()
    {
        gst_element_set_state(voice_, GST_STATE_NULL);
        gst_element_set_state(viewer_, GST_STATE_NULL);
        gst_object_unref(tone_);
        gst_object_unref(source_);
        gst_object_unref(voice_);
        gst_object_unref(viewer_);
    }
    Talker(const Talker&) = delete;
    Talker& operator=(const Talker&) = delete;

    bool offeredBackChannel() const { return backChannel_ >= 0; }
    bool sawPicture()
    {
        GstElement* video = gst_bin_get_by_name(GST_BIN(viewer_), "video");
        GstSample* sample = gst_app_sink_try_pull_sample(GST_APP_SINK(video), 20 * GST_SECOND);
        gst_object_unref(video);
        if (sample)
            gst_sample_unref(sample);
        return sample != nullptr;
    }
    // Talks `talk` packets of tone and then `quiet` of silence; false when
    // they were not all sent within the limit.
    bool talk(int talk, int quiet)
    {
        toneUntil_ = talk;
        gst_element_set_state(voice_, GST_STATE_PLAYING);
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        while (sent_ < talk + quiet && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(20ms);
        gst_element_set_state(voice_, GST_STATE_NULL);
        return sent_ >= talk + quiet;
    }

private:
    // The back channel is the stream the server will receive.
    static gboolean selectStream(GstElement*, guint id, GstCaps* caps, gpointer self)
    {
        if (gst_structure_has_field(gst_caps_get_structure(caps, 0), "a-sendonly"))
            static_cast<Talker*>(self)->backChannel_ = static_cast<int>(id);
        return TRUE;
    }
    static GstFlowReturn sendPacket(GstAppSink* sink, gpointer self)
    {
        auto& talker = *static_cast<Talker*>(self);
        GstSample* sample = gst_app_sink_pull_sample(sink);
        if (!sample)
            return GST_FLOW_EOS;
        // GStreamer 1.22's rtspsrc takes the sample it is handed.
        GstFlowReturn pushed = GST_FLOW_OK;
        g_signal_emit_by_name(talker.source_, "push-backchannel-sample", guint(talker.backChannel_.load()), sample,
                              &pushed);
        if (++talker.sent_ == talker.toneUntil_)
            g_object_set(talker.tone_, "volume", 0.0, nullptr);
        return GST_FLOW_OK;
    }

    GstElement* viewer_;
    GstElement* voice_;
    GstElement* source_ = nullptr;
    GstElement* tone_ = nullptr;
    std::atomic<int> backChannel_{-1};
    std::atomic<int> sent_{0};
    std::atomic<int> toneUntil_{0};
};

struct Second {
    double level;
    double frequency;
};

// The line camsim logged for a back channel session, once it is there.
std::string backChannelLine(const std::string& log)
{
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (std::chrono::steady_clock::now() < deadline) {
        if (const auto lines = logLinesWith(log, {"\"backchannel\":"}); !lines.empty())
            return lines.front();
        std::this_thread::sleep_for(50ms);
    }
    return "";
}

TEST(BackChannel, TheLogTellsToneWhileTalkingAndSilenceAfter)
{
    const std::string log =
        (std::filesystem::temp_directory_path() / ("camsim-backchannel-" + std::to_string(getpid()))).string();
    std::string line;
    {
        CamsimProcess camsim(1, {"--log", log});
        Talker talker(camsim.camera(0).mainUri);
        ASSERT_TRUE(talker.sawPicture()) << "no picture with the back channel asked for";
        ASSERT_TRUE(talker.offeredBackChannel());
        ASSERT_TRUE(talker.talk(2 * PacketsPerSecond, 2 * PacketsPerSecond));
    } // the client leaves, then camsim ends: the session is over either way
    line = backChannelLine(log);
    std::ifstream logged(log);
    const std::string all((std::istreambuf_iterator<char>(logged)), std::istreambuf_iterator<char>());
    std::filesystem::remove(log);
    ASSERT_FALSE(line.empty()) << "no back channel session in the log:\n" << all;
    EXPECT_NE(line.find(R"("backchannel":"/camera1/main","client":"127.0.0.1")"), std::string::npos) << line;

    std::vector<Second> seconds;
    const std::regex second(R"(\{"seconds":[0-9.]+,"level_dbfs":(-?[0-9.]+),"frequency_hz":([0-9]+)\})");
    const std::string each = line.substr(line.find("each_second"));
    for (auto it = std::sregex_iterator(each.begin(), each.end(), second); it != std::sregex_iterator(); ++it)
        seconds.push_back({std::stod((*it)[1]), std::stod((*it)[2])});
    ASSERT_GE(seconds.size(), 3u) << line;
    ASSERT_LE(seconds.size(), 4u) << line;
    // The tone: 1 kHz at a volume of 0.5, 9 dB below full scale.
    EXPECT_NEAR(seconds.front().frequency, 1000, 5) << line;
    EXPECT_GT(seconds.front().level, -15) << line;
    EXPECT_LT(seconds.back().level, -60) << line;
    EXPECT_EQ(seconds.back().frequency, 0) << line;
    std::smatch whole;
    ASSERT_TRUE(std::regex_search(line, whole, std::regex(R"("seconds":([0-9.]+),"level_dbfs":(-?[0-9.]+),"frequency_hz":([0-9]+),"each)")))
        << line;
    EXPECT_NEAR(std::stod(whole[1]), 4, 0.5) << line;
    EXPECT_NEAR(std::stod(whole[3]), 1000, 5) << line;
}

} // namespace

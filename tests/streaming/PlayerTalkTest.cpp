// "Talk" of the streaming player over ONVIF's audio back channel, against
// camsim on loopback, which measures what it receives: the tone (and the
// microphone's stand-in where this machine has no capture device) arrives at
// 1 kHz while talk is on, and nothing after Talk(false). A camera whose RTSP
// server has no back channel (GStreamer's own RTSP server, serving a picture
// only) releases talk with "W0083" once the call has returned.
// GLib's headers before Qt's, whose "signals" they use as a name.
#include <gst/gst.h>
#include <gst/rtsp-server/rtsp-server.h>

#include "AlarmLogs.h"
#include "CamsimCamera.h"
#include "CamsimProcess.h"
#include "PlayerBinding.h"
#include "StreamingPlayer.h"
#include "Trace.h"
#include "WaitForEvents.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
#include <thread>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Whether GStreamer lists a capture device here: the microphone case then
// sends it, and the tone's stand-in cannot be checked.
bool hasCaptureDevice()
{
    gst_init(nullptr, nullptr);
    GstDeviceMonitor* monitor = gst_device_monitor_new();
    gst_device_monitor_add_filter(monitor, "Audio/Source", nullptr);
    GList* devices = gst_device_monitor_get_devices(monitor);
    const bool found = devices != nullptr;
    g_list_free_full(devices, gst_object_unref);
    gst_object_unref(monitor);
    return found;
}

std::string entriesOf(const Trace& trace, TraceEntry::Kind kind)
{
    std::string text;
    for (const auto& entry : trace.entries())
        if (entry->kind == kind)
            text += entry->what + " -> " + entry->outcome + "\n";
    return text;
}

class PlayerTalk : public testing::Test {
public:
    void start(TalkSource source, const std::function<void(StreamingSettings&)>& tune = {})
    {
        StreamingSettings settings;
        settings.trace = &trace;
        settings.talkSource = source;
        if (tune)
            tune(settings);
        player = std::make_unique<StreamingPlayer>(settings);
        binding = std::make_unique<PlayerBinding>(*player);
        player->setMessageSink([this](const std::string& code, const std::string&) { codes.push_back(code); });
    }

    void add(int port, const std::string& deviceLib = {})
    {
        AddCameraArgs camera = camsimCamera(port);
        camera.deviceLib = deviceLib;
        binding->addCamera(camera);
    }

    bool talking() const { return player->statusLine().contains(" · talking"); }
    std::string status() const { return player->statusLine().toStdString(); }

    QTemporaryDir dir;
    QString camsimLog = dir.filePath("camsim.log");
    Trace trace;
    std::unique_ptr<StreamingPlayer> player;
    std::unique_ptr<PlayerBinding> binding;
    std::vector<std::string> codes;
};

// camsim's line for a back-channel session, written as the session ends.
std::vector<QJsonObject> backChannels(const QString& log) { return loggedObjects(log.toStdString(), "backchannel"); }

// Talks to camsim for two and a half seconds: camsim hears 1 kHz while talk
// is on, and nothing after Talk(false). `note`: what the status line and the
// trace tell while talking.
void talksAt1kHz(PlayerTalk& test, TalkSource source, const char* note)
{
    const CamsimProcess camsim(1, {"--log", test.camsimLog.toStdString(), "--stream", "160x120@5"});
    test.start(source);
    test.add(camsim.onvifPort());
    const std::size_t sessionsBefore = backChannels(test.camsimLog).size();
    test.binding->talk(true);
    ASSERT_TRUE(waitUntil([&] { return test.talking(); }))
        << test.status() << "\n" << entriesOf(test.trace, TraceEntry::Kind::Stream);
    const auto talkingSince = Clock::now();
    if (note) {
        EXPECT_TRUE(test.player->statusLine().contains(note)) << test.status();
        EXPECT_NE(entriesOf(test.trace, TraceEntry::Kind::Stream).find(note), std::string::npos);
    }
    // The talk itself: two and a half seconds of it.
    waitUntil([&] { return Clock::now() - talkingSince >= 2500ms; }, 5s);
    test.binding->talk(false);
    const double talked = std::chrono::duration<double>(Clock::now() - talkingSince).count();
    EXPECT_FALSE(test.talking()) << test.status();

    ASSERT_TRUE(waitUntil([&] { return backChannels(test.camsimLog).size() == sessionsBefore + 1; }))
        << "camsim logged no end of the back channel";
    const QJsonObject heard = backChannels(test.camsimLog).back();
    EXPECT_EQ(heard["backchannel"].toString(), "/camera1/main");
    EXPECT_GE(heard["seconds"].toDouble(), 2.0);
    EXPECT_LE(heard["seconds"].toDouble(), talked + 0.5) << "sound went on after Talk(false)";
    const QJsonArray seconds = heard["each_second"].toArray();
    ASSERT_GE(seconds.size(), 2);
    for (const auto& second : seconds) {
        const QJsonObject measured = second.toObject();
        if (measured["seconds"].toDouble() < 0.99)
            continue; // a last part-second
        EXPECT_NEAR(measured["frequency_hz"].toDouble(), 1000, 20);
        EXPECT_GT(measured["level_dbfs"].toDouble(), -20);
    }
    // The camera's picture ends with it; by then no other back channel came.
    test.binding->removeCameras();
    EXPECT_TRUE(waitUntil([&] { return !logLinesWith(test.camsimLog.toStdString(), {"\"rtsp\":"}).empty(); }));
    EXPECT_EQ(backChannels(test.camsimLog).size(), sessionsBefore + 1);
    EXPECT_TRUE(test.codes.empty()) << "talk was released: " << test.codes.front();
    test.player.reset();
}

TEST_F(PlayerTalk, TheToneReachesTheCameraAt1kHzWhileTalkIsOnAndNothingAfter)
{
    talksAt1kHz(*this, TalkSource::Tone, nullptr);
}

// Without a capture device the microphone's stand-in is the tone, with a note.
TEST_F(PlayerTalk, WithoutACaptureDeviceTheMicrophoneSendsTheToneAndSaysSo)
{
    if (hasCaptureDevice())
        GTEST_SKIP() << "This machine has a capture device: its sound is not the tone checked here.";
    talksAt1kHz(*this, TalkSource::Microphone, "no capture device");
}

// GStreamer's RTSP server with one JPEG picture and no back channel: it
// refuses a session that requires one.
class PlainRtspServer {
public:
    PlainRtspServer()
    {
        gst_init(nullptr, nullptr);
        context_ = g_main_context_new();
        loop_ = g_main_loop_new(context_, FALSE);
        server_ = gst_rtsp_server_new();
        gst_rtsp_server_set_address(server_, "127.0.0.1");
        gst_rtsp_server_set_service(server_, "0");
        GstRTSPMediaFactory* factory = gst_rtsp_media_factory_new();
        gst_rtsp_media_factory_set_launch(factory, "( videotestsrc is-live=true ! video/x-raw,format=I420,width=64,"
                                                   "height=48,framerate=5/1 ! jpegenc ! rtpjpegpay name=pay0 pt=26 )");
        gst_rtsp_media_factory_set_shared(factory, TRUE);
        GstRTSPMountPoints* mounts = gst_rtsp_server_get_mount_points(server_);
        gst_rtsp_mount_points_add_factory(mounts, "/plain", factory);
        g_object_unref(mounts);
        source_ = gst_rtsp_server_attach(server_, context_);
        port_ = gst_rtsp_server_get_bound_port(server_);
        thread_ = std::thread([this] {
            g_main_context_push_thread_default(context_);
            g_main_loop_run(loop_);
            g_main_context_pop_thread_default(context_);
        });
    }
    ~PlainRtspServer()
    {
        g_main_loop_quit(loop_);
        thread_.join();
        if (GSource* source = g_main_context_find_source_by_id(context_, source_))
            g_source_destroy(source);
        g_object_unref(server_);
        g_main_loop_unref(loop_);
        g_main_context_unref(context_);
    }
    PlainRtspServer(const PlainRtspServer&) = delete;
    PlainRtspServer& operator=(const PlainRtspServer&) = delete;
    int port() const { return port_; }

private:
    GMainContext* context_;
    GMainLoop* loop_;
    GstRTSPServer* server_;
    guint source_ = 0;
    int port_ = 0;
    std::thread thread_;
};

TEST_F(PlayerTalk, ACameraWithoutABackChannelReleasesTalkAfterTheCall)
{
    const PlainRtspServer server;
    std::ofstream(dir.filePath("streams.ini").toStdString()) << "[Streams]\ndi_Plain=rtsp://{ip}:{port}/plain\n";
    start(TalkSource::Tone,
          [&](StreamingSettings& s) { s.templates = StreamTemplates::load(dir.path().toStdString()); });
    add(server.port(), "di_Plain");
    binding->talk(true);
    EXPECT_TRUE(codes.empty()) << "raised within the call";
    ASSERT_TRUE(waitUntil([&] { return !codes.empty(); })) << entriesOf(trace, TraceEntry::Kind::Stream);
    EXPECT_EQ(codes, std::vector<std::string>{"W0083"});
    EXPECT_FALSE(talking());
    const std::string told = entriesOf(trace, TraceEntry::Kind::Stream);
    EXPECT_NE(told.find("talk ended -> the camera offers no audio back channel"), std::string::npos) << told;
    binding->talk(false); // as the console does once W0083 unchecks the box
    binding->talk(true);
    EXPECT_TRUE(waitUntil([&] { return codes.size() == 2; })) << "a second try is released too\n"
                                                                << entriesOf(trace, TraceEntry::Kind::Stream);
}

} // namespace

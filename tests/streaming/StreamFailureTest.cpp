// A stream that fails names its road, the RTSP server's host and port, and
// the cause, on the status line and in the trace. The streams are opened by
// address templates (streams.ini), so no ONVIF exchange comes before them.
//
// This program hides every installed H.265 decoder from GStreamer before
// the player sets GStreamer up: it plays a stream no decoder takes.
#include "CamsimProcess.h"
#include "LoopbackPort.h"
#include "PlayerBinding.h"
#include "StreamingPlayer.h"
#include "Trace.h"
#include "WaitForEvents.h"

#include <QTemporaryDir>

#include <gst/gst.h>
#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace {

// Every decoder GStreamer has for H.265 gets rank none, so decodebin takes
// none of them; false when there was none to hide.
bool hideH265Decoders()
{
    gst_init(nullptr, nullptr);
    GList* decoders = gst_element_factory_list_get_elements(
        GST_ELEMENT_FACTORY_TYPE_DECODER | GST_ELEMENT_FACTORY_TYPE_MEDIA_VIDEO, GST_RANK_NONE);
    GstCaps* h265 = gst_caps_from_string("video/x-h265");
    GList* takers = gst_element_factory_list_filter(decoders, h265, GST_PAD_SINK, FALSE);
    for (GList* item = takers; item; item = item->next)
        gst_plugin_feature_set_rank(GST_PLUGIN_FEATURE(item->data), GST_RANK_NONE);
    const bool hidden = takers != nullptr;
    gst_plugin_feature_list_free(takers);
    gst_plugin_feature_list_free(decoders);
    gst_caps_unref(h265);
    return hidden;
}

const char* const Password = "wren";

class StreamFailure : public testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(hideH265Decoders()) << "no H.265 decoder to hide"; }
};

TEST_F(StreamFailure, NamesTheRtspHostAndPortAndTheCause)
{
    const CamsimProcess camsim(1, {"--codec", "h265"});
    const std::string rtsp = camsim.camera(0).mainUri.substr(0, camsim.camera(0).mainUri.find("/camera1"));
    const std::string rtspPlace = rtsp.substr(std::string("rtsp://").size());
    const RefusingPort refusing;
    const SilentListener silent;

    struct Case {
        const char* name;
        std::string address;
        const char* password;
        std::string why;
    };
    const std::string refusedPlace = "127.0.0.1:" + std::to_string(refusing.port());
    const std::string silentPlace = "127.0.0.1:" + std::to_string(silent.port());
    const Case cases[] = {
        {"refused", "rtsp://" + refusedPlace + "/camera1/main", Password, "RTSP " + refusedPlace + ": connection refused"},
        {"timed out", "rtsp://" + silentPlace + "/camera1/main", Password,
         "RTSP " + silentPlace + ": no answer within 2 s (timed out)"},
        {"not authorised", rtsp + "/camera1/main", "not-the-password-4711",
         "RTSP " + rtspPlace + ": not authorised (401: the camera refused the account)"},
        {"no such stream", rtsp + "/camera1/nothing?session=7", Password,
         "RTSP " + rtspPlace + ": no such stream (404): /camera1/nothing"},
        {"no decoder for the codec", rtsp + "/camera1/main", Password,
         "RTSP " + rtspPlace + ": no installed decoder takes its H.265 video: install the package gstreamer1.0-libav"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir folder;
        std::ofstream(folder.filePath("streams.ini").toStdString()) << "[Streams]\ndi_Test=" << c.address << "\n";
        Trace trace;
        StreamingSettings settings;
        settings.templates = StreamTemplates::load(folder.path().toStdString());
        settings.trace = &trace;
        settings.cameraTimeoutSeconds = 2;
        StreamingPlayer player(std::move(settings));
        PlayerBinding binding(player);
        AddCameraArgs camera;
        camera.connectType = AddCameraArgs::ConnectCamera;
        camera.deviceLib = "di_Test";
        camera.networkIP = "127.0.0.1";
        camera.networkPort = 80;
        camera.channel = 1;
        camera.account = "root";
        camera.password = c.password;
        binding.addCamera(camera);
        binding.setPlaying(true);

        ASSERT_TRUE(waitUntil([&] { return player.statusLine().contains("lost ("); }, std::chrono::seconds(10)))
            << player.statusLine().toStdString();
        const std::string status = player.statusLine().toStdString();
        EXPECT_NE(status.find("lost (" + c.why + "), reconnecting in"), std::string::npos) << status;
        bool traced = false;
        for (const auto& entry : trace.entries())
            traced = traced || (entry->what == "stream lost" && entry->outcome.rfind(c.why + "; trying again in", 0) == 0);
        EXPECT_TRUE(traced) << "no trace entry of the lost stream says " << c.why;
        EXPECT_EQ(status.find("4711"), std::string::npos);
    }
}

} // namespace

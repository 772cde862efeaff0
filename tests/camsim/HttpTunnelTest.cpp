// The stream address GetStreamUri gives for HTTP is RTSP tunnelled in HTTP
// on the RTSP port, as ffprobe plays it (its own tunnelling).
#include "CamsimProcess.h"
#include "OnvifRequest.h"
#include "TextOf.h"

#include <gtest/gtest.h>


namespace {

TEST(HttpTunnel, FfprobePlaysTheHttpStreamAddress)
{
    CamsimProcess camsim(1);
    const SoapReply reply = onvifCall(camsim.onvifPort(), MediaService,
                                      "<trt:GetStreamUri><trt:StreamSetup><tt:Stream>RTP-Unicast</tt:Stream>"
                                      "<tt:Transport><tt:Protocol>HTTP</tt:Protocol></tt:Transport></trt:StreamSetup>"
                                      "<trt:ProfileToken>sub</trt:ProfileToken></trt:GetStreamUri>");
    const std::string uri = reply.text("Uri");
    ASSERT_EQ(uri.rfind("http://127.0.0.1:", 0), 0u) << uri;
    // ffprobe names the tunnel by its transport option, the address as rtsp://.
    const std::string played = "rtsp://root:wren@" + uri.substr(7);
    EXPECT_EQ(commandOutput("timeout 60 ffprobe -v error -rtsp_transport http -show_entries "
                            "stream=codec_name,width,height -of csv=p=0 '" + played + "' 2>&1"),
              "h264,352,240\n");
}

} // namespace

// How the player finds a camera's picture: an address template of the device
// library, the media server's relay, or the camera's ONVIF stream address;
// and the player's picture values and retry delays on their scales.
#include "CameraLink.h"
#include "CamsimProcess.h"
#include "FailureOf.h"
#include "LoopbackPort.h"
#include "OnvifClient.h"
#include "PictureBalance.h"
#include "RetryDelay.h"
#include "StreamTemplates.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fstream>

namespace {

AddCameraArgs cameraAt(int port, std::int16_t connectType = AddCameraArgs::ConnectCamera)
{
    AddCameraArgs camera;
    camera.connectType = connectType;
    camera.deviceLib = "di_DLinkCam3";
    camera.serverIP = "127.0.0.1";
    camera.serverPort = connectType == AddCameraArgs::ConnectProxy ? 6000 : 8000;
    camera.networkIP = "127.0.0.1";
    camera.networkPort = port;
    camera.channel = 2;
    camera.nodeKey = "A3!B1!C1!D1";
    camera.account = "root";
    camera.password = "wren";
    return camera;
}

StreamTemplates templatesOf(const std::string& streamsIni)
{
    QTemporaryDir folder;
    std::ofstream(folder.filePath("streams.ini").toStdString(), std::ios::binary) << streamsIni;
    return StreamTemplates::load(folder.path().toStdString());
}

LinkedCamera link(const AddCameraArgs& camera, const StreamingSettings& settings)
{
    OnvifClient client(OnvifCamera{camera.networkIP, camera.networkPort, camera.account, camera.password});
    return linkCamera(camera, settings, client);
}

// A template is used instead of ONVIF: the camera's port refuses every
// connection.
TEST(CameraLink, TheDeviceLibrarysTemplateIsUsedInsteadOfOnvif)
{
    const RefusingPort refusing;
    StreamingSettings settings;
    settings.templates = templatesOf("[Streams]\r\ndi_DLinkCam3=rtsp://{ip}:554/live{channel}.sdp?node={nodekey}&p={port}\r\n");
    const LinkedCamera linked = link(cameraAt(refusing.port()), settings);
    EXPECT_EQ(linked.uri, "rtsp://127.0.0.1:554/live2.sdp?node=A3!B1!C1!D1&p=" + std::to_string(refusing.port()));
    EXPECT_EQ(linked.source, "streams.ini");
    EXPECT_FALSE(linked.onvif);
}

// The account stays out of the address, even where a template asks for it:
// the account is no field of a template, and the failure names the field,
// never the account's values.
TEST(CameraLink, ATemplateAskingForTheAccountFailsNamingTheField)
{
    const RefusingPort refusing;
    struct Case {
        const char* addressTemplate;
        const char* field;
    };
    for (const Case& c : {Case{"rtsp://{account}:{password}@{ip}/live", "{account}"},
                          Case{"rtsp://{ip}/live?pw={password}", "{password}"},
                          Case{"rtsp://{user}@{ip}/live", "{user}"}}) {
        SCOPED_TRACE(c.addressTemplate);
        StreamingSettings settings;
        settings.templates = templatesOf(std::string("[Streams]\ndi_DLinkCam3=") + c.addressTemplate + "\n");
        const std::string failure = failureOf([&] { link(cameraAt(refusing.port()), settings); });
        EXPECT_NE(failure.find(c.field), std::string::npos) << failure;
        EXPECT_EQ(failure.find("wren"), std::string::npos) << failure;
        EXPECT_EQ(failure.find("root"), std::string::npos) << failure;
    }
}

// Through the server or the proxy the stream comes from the relay when one is
// set, with the server's address and port; otherwise from the camera.
TEST(CameraLink, ServerAndProxyStreamsComeFromTheRelayWhenOneIsSet)
{
    const CamsimProcess camsim(1);
    const std::string relay = "rtsp://{serverip}:{serverport}/relay/{nodekey}/{channel}";
    struct Case {
        const char* name;
        std::int16_t connectType;
        std::string relayUrl;
        std::string uri;
        std::string source;
    };
    const Case cases[] = {
        {"server", AddCameraArgs::ConnectServer, relay, "rtsp://127.0.0.1:8000/relay/A3!B1!C1!D1/2", "relay"},
        {"proxy", AddCameraArgs::ConnectProxy, relay, "rtsp://127.0.0.1:6000/relay/A3!B1!C1!D1/2", "relay"},
        {"server without a relay", AddCameraArgs::ConnectServer, "", camsim.camera(0).subUri, "camera (no relay set)"},
        {"camera with a relay", AddCameraArgs::ConnectCamera, relay, camsim.camera(0).subUri, "camera"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StreamingSettings settings;
        settings.relayUrl = c.relayUrl;
        const LinkedCamera linked = link(cameraAt(camsim.onvifPort(), c.connectType), settings);
        EXPECT_EQ(linked.uri, c.uri);
        EXPECT_EQ(linked.source, c.source);
        EXPECT_TRUE(linked.onvif);
    }
}

// 0 is the camera's own picture; 100 the top of the balance's range, -5 its
// bottom, the steps between even on each side. Each value of a row differs,
// so a value sent to another field shows.
TEST(PictureBalance, ValuesMapOntoTheBalancesRange)
{
    struct Case {
        const char* name;
        PictureValues values; // contrast, hue, brightness, saturation
        Balance balance;      // brightness and hue -1 .. 0 .. 1, contrast and saturation 0 .. 1 .. 2
    };
    const Case cases[] = {
        {"neutral", {0, 0, 0, 0, 5}, {0, 1, 1, 0}},
        {"tops and bottoms", {100, -5, 50, -1, 5}, {0.5, 2, 0.8, -1}},
        {"the other way round", {-1, 100, -5, 50, 5}, {-1, 0.8, 1.5, 1}},
        {"small steps", {1, -1, -4, 25, 5}, {-0.8, 1.01, 1.25, -0.2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Balance balance = balanceOf(c.values);
        EXPECT_DOUBLE_EQ(balance.brightness, c.balance.brightness);
        EXPECT_DOUBLE_EQ(balance.contrast, c.balance.contrast);
        EXPECT_DOUBLE_EQ(balance.saturation, c.balance.saturation);
        EXPECT_DOUBLE_EQ(balance.hue, c.balance.hue);
    }
}

TEST(RetryDelay, DoublesUpToThirtySecondsAndStartsOverWhenLive)
{
    RetryDelay delay;
    std::vector<long long> seconds;
    for (int i = 0; i < 7; ++i)
        seconds.push_back(delay.next().count());
    EXPECT_EQ(seconds, (std::vector<long long>{1, 2, 4, 8, 16, 30, 30}));
    delay.reset();
    EXPECT_EQ(delay.next().count(), 1);
}

} // namespace

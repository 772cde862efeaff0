// How the player finds a camera's picture: an address template of the device
// library, the media server's relay, or the camera's ONVIF stream address;
// and the player's picture values and retry delays on their scales.
#include "CameraLink.h"
#include "CamsimCamera.h"
#include "CamsimProcess.h"
#include "FailureOf.h"
#include "LoopbackPort.h"
#include "OnvifClient.h"
#include "PictureBalance.h"
#include "RetryDelay.h"
#include "StreamAddress.h"
#include "StreamTemplates.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <thread>

namespace {

AddCameraArgs cameraAt(int port, std::int16_t connectType = AddCameraArgs::ConnectCamera)
{
    AddCameraArgs camera = camsimCamera(port);
    camera.connectType = connectType;
    camera.serverIP = "127.0.0.1";
    camera.serverPort = connectType == AddCameraArgs::ConnectProxy ? 6000 : 8000;
    camera.channel = 2;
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

// A camera behind port forwarding reports its stream at its own address
// (camsim's --report-host): StreamHost decides where it is opened, and the
// note for the trace says which address plays and why.
TEST(CameraLink, AStreamReportedAtAnotherHostIsOpenedWhereStreamHostSays)
{
    const CamsimProcess camsim(1, {"--report-host", "127.0.0.2"});
    const std::string typed = camsim.camera(0).subUri; // camsim announces its own address
    const std::string place = typed.substr(std::string("rtsp://127.0.0.1").size()); // ":PORT/camera1/sub"
    const std::string reported = "rtsp://127.0.0.2" + place;
    const int rtspPort = std::stoi(place.substr(1));
    struct Case {
        const char* name;
        StreamHost rule;
        bool reportedAnswers; // something listens at the reported host's port
        std::string uri;
        std::string source;
        std::string note;
    };
    const Case cases[] = {
        {"reported", StreamHost::Reported, false, reported, "camera", "playing " + reported + " as the camera reported it"},
        {"typed", StreamHost::Typed, true, typed, "camera (typed host)",
         "playing " + typed + " at the typed host: the camera reported " + reported + ", StreamHost is typed"},
        {"auto, the reported host refuses", StreamHost::Auto, false, typed, "camera (typed host)",
         "playing " + typed + " at the typed host: the camera reported " + reported + ", 127.0.0.2:"
             + std::to_string(rtspPort) + " cannot be reached (connection refused)"},
        {"auto, the reported host answers", StreamHost::Auto, true, reported, "camera",
         "playing " + reported + " as the camera reported it"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<SilentListener> listening;
        if (c.reportedAnswers)
            listening.emplace("127.0.0.2", rtspPort);
        StreamingSettings settings;
        settings.streamHost = c.rule;
        const LinkedCamera linked = link(cameraAt(camsim.onvifPort()), settings);
        EXPECT_EQ(linked.uri, c.uri);
        EXPECT_EQ(linked.source, c.source);
        EXPECT_EQ(linked.addressNote, c.note);
    }
}

// The camera goes while the host it reported is probed, which takes no
// connection: the probe ends with the client's calls, not at its time-out.
TEST(CameraLink, TheProbeOfTheReportedHostEndsWithTheClientsCalls)
{
    const CamsimProcess camsim(1, {"--report-host", "127.0.0.2"});
    const std::string typed = camsim.camera(0).subUri;
    const auto rtspPort = static_cast<std::uint16_t>(std::stoi(typed.substr(std::string("rtsp://127.0.0.1:").size())));
    const FullPort unanswered("127.0.0.2", rtspPort);
    StreamingSettings settings;
    settings.streamHost = StreamHost::Auto;
    const AddCameraArgs camera = cameraAt(camsim.onvifPort());
    OnvifClient client(OnvifCamera{camera.networkIP, camera.networkPort, camera.account, camera.password});
    std::thread removing([canceller = client, rtspPort]() mutable {
        const auto limit = std::chrono::steady_clock::now() + ReportedHostReach;
        while (!hasConnectionTo(rtspPort, TcpState::SynSent, "127.0.0.2")
               && std::chrono::steady_clock::now() < limit)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        canceller.cancel();
    });
    const auto started = std::chrono::steady_clock::now();
    const LinkedCamera linked = linkCamera(camera, settings, client);
    const auto spent = std::chrono::steady_clock::now() - started;
    removing.join();
    EXPECT_NE(linked.addressNote.find("127.0.0.2:" + std::to_string(rtspPort) + " cannot be reached (given up)"),
              std::string::npos)
        << linked.addressNote;
    EXPECT_LT(spent, ReportedHostReach - std::chrono::milliseconds(500));
}

// The pieces of an address the player takes apart: the host to replace and
// the host and port a failure names; the rest comes back as it was.
TEST(StreamAddress, TakesAnAddressApartAndPutsItBackAtAnotherHost)
{
    struct Case {
        const char* address;
        const char* host;
        int port;
        const char* hostAndPort;
        const char* atTypedHost; // written whole again with the host 127.0.0.1
    };
    const Case cases[] = {
        {"rtsp://192.168.1.64:8554/live/ch1?x=1", "192.168.1.64", 8554, "192.168.1.64:8554",
         "rtsp://127.0.0.1:8554/live/ch1?x=1"},
        {"rtsp://192.168.1.64/live", "192.168.1.64", 554, "192.168.1.64:554", "rtsp://127.0.0.1:554/live"},
        {"RTSP://cam.local", "cam.local", 554, "cam.local:554", "RTSP://127.0.0.1:554"},
        {"rtsp://user:p@ss:w@[fe80::1]:10554/s", "fe80::1", 10554, "[fe80::1]:10554",
         "rtsp://user:p@ss:w@127.0.0.1:10554/s"},
        {"http://10.0.0.9:8080/tunnel", "10.0.0.9", 8080, "10.0.0.9:8080", "http://127.0.0.1:8080/tunnel"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        std::optional<StreamAddress> address = StreamAddress::parse(c.address);
        ASSERT_TRUE(address);
        EXPECT_EQ(address->host, c.host);
        EXPECT_EQ(address->port, c.port);
        EXPECT_EQ(address->hostAndPort(), c.hostAndPort);
        address->host = "127.0.0.1";
        EXPECT_EQ(address->text(), c.atTypedHost);
    }
    for (const char* broken : {"192.168.1.64:554/live", "rtsp:///live", "rtsp://cam:port/x", "rtsp://cam:70000/",
                               "rtsp://[fe80::1/x"}) {
        SCOPED_TRACE(broken);
        EXPECT_FALSE(StreamAddress::parse(broken));
    }
    EXPECT_TRUE(sameHost("[FE80::1]", "fe80::1"));
    EXPECT_FALSE(sameHost("127.0.0.1", "127.0.0.2"));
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

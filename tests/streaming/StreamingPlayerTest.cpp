// The streaming player against camsim on loopback, for real: ONVIF to find
// and steer the camera, RTSP and a decoder for its picture. Tests wait on the
// player's signals and camsim's status, never on a fixed sleep.
#include "CamsimProcess.h"
#include "FailureOf.h"
#include "LoopbackPort.h"
#include "OnvifRequest.h"
#include "PictureReading.h"
#include "PlayerBinding.h"
#include "RtspViewer.h"
#include "Scene.h"
#include "StreamingPlayer.h"
#include "WaitForEvents.h"

#include <QImage>

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <thread>

namespace {

using namespace std::chrono_literals;

Picture pictureOf(const QImage& image)
{
    Picture picture;
    picture.width = image.width();
    picture.height = image.height();
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            picture.rgb.insert(picture.rgb.end(), {static_cast<std::uint8_t>(qRed(pixel)),
                                                   static_cast<std::uint8_t>(qGreen(pixel)),
                                                   static_cast<std::uint8_t>(qBlue(pixel))});
        }
    return picture;
}

double meanLuma(const QImage& image)
{
    double sum = 0;
    for (int y = 0; y < image.height(); y += 4)
        for (int x = 0; x < image.width(); x += 4)
            sum += qGray(image.pixel(x, y));
    return sum / ((image.height() / 4) * (image.width() / 4));
}

// Where camsim's head points once it stands still.
std::optional<PtzPosition> restingPosition(int port, const std::string& profile = "main")
{
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (std::chrono::steady_clock::now() < deadline) {
        const SoapReply reply = onvifCall(port, PtzService,
                                          "<tptz:GetStatus><tptz:ProfileToken>" + profile
                                              + "</tptz:ProfileToken></tptz:GetStatus>");
        const pugi::xml_node moves = reply.find("MoveStatus");
        if (std::string(moves.child_value("tt:PanTilt")) == "IDLE" && std::string(moves.child_value("tt:Zoom")) == "IDLE") {
            const pugi::xml_node position = reply.find("Position");
            PtzPosition at;
            at.pan = position.child("tt:PanTilt").attribute("x").as_double();
            at.tilt = position.child("tt:PanTilt").attribute("y").as_double();
            at.zoom = position.child("tt:Zoom").attribute("x").as_double();
            return at;
        }
        std::this_thread::sleep_for(20ms);
    }
    return std::nullopt;
}

class StreamingPlayerTest : public testing::Test {
protected:
    explicit StreamingPlayerTest(std::vector<std::string> camsimOptions = {}, int timeoutSeconds = 10)
        : camsim(1, std::move(camsimOptions)), player({timeoutSeconds, {}, {}, nullptr})
    {
        player.resize(352, 288);
    }

    void add(int channel = 1, const std::string& password = "wren", int port = 0)
    {
        AddCameraArgs camera;
        camera.connectType = AddCameraArgs::ConnectCamera;
        camera.deviceLib = "di_DLinkCam3";
        camera.networkIP = "127.0.0.1";
        camera.networkPort = port ? port : camsim.onvifPort();
        camera.channel = static_cast<std::int16_t>(channel);
        camera.out = &cameraNumber;
        camera.nodeKey = "A3!B1!C1!D1";
        camera.account = "root";
        camera.password = password;
        binding.addCamera(camera);
    }

    // The next picture the player shows, once it is one newer than now.
    bool nextPicture(std::chrono::milliseconds limit = 20s)
    {
        const std::uint64_t seen = player.picturesShown();
        return waitUntil([&] { return player.picturesShown() > seen; }, limit);
    }

    CamsimProcess camsim;
    StreamingPlayer player;
    PlayerBinding binding{player};
    std::int16_t cameraNumber = 0;
};

TEST_F(StreamingPlayerTest, AddedAndPlayingItShowsTheProfilesPictures)
{
    struct Case {
        int channel;
        QSize size;
    };
    for (const Case& c : {Case{1, {640, 480}}, Case{2, {352, 240}}}) {
        SCOPED_TRACE(c.channel);
        add(c.channel);
        EXPECT_EQ(cameraNumber, 1);
        EXPECT_EQ(binding.currentCamera(), "di_DLinkCam3 127.0.0.1:" + std::to_string(camsim.onvifPort())
                                               + " ch" + std::to_string(c.channel) + " A3!B1!C1!D1");
        binding.setPlaying(true);
        ASSERT_TRUE(nextPicture()) << player.statusLine().toStdString();
        ASSERT_TRUE(nextPicture());
        EXPECT_EQ(player.picture().size(), c.size);
        const QString status = player.statusLine();
        EXPECT_TRUE(status.contains("live")) << status.toStdString();
        EXPECT_TRUE(status.contains(QString("%1×%2").arg(c.size.width()).arg(c.size.height()))) << status.toStdString();
        EXPECT_FALSE(status.contains("wren"));
        binding.removeCameras();
        EXPECT_EQ(binding.currentCamera(), "");
        EXPECT_TRUE(player.picture().isNull()) << "the picture is cleared";
    }
}

// Each step moves the head, and the picture then shows what camsim's scene
// holds where the head points.
TEST_F(StreamingPlayerTest, PanTiltAndZoomMoveThePicture)
{
    const Scene scene(0);
    add();
    binding.setPlaying(true);
    ASSERT_TRUE(nextPicture());
    struct Step {
        const char* name;
        std::function<void()> click;
    };
    const Step steps[] = {
        {"pan right", [&] { binding.pan(3); }},
        {"tilt up", [&] { binding.tilt(3); }},
        {"zoom in", [&] { binding.zoom(3); }},
        {"pan left twice", [&] { binding.pan(-3), binding.pan(-3); }},
    };
    PtzPosition previous;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.click();
        ASSERT_TRUE(waitUntil([&] {
            const auto at = restingPosition(camsim.onvifPort());
            return at && (at->pan != previous.pan || at->tilt != previous.tilt || at->zoom != previous.zoom);
        })) << "the head did not move";
        const PtzPosition now = *restingPosition(camsim.onvifPort());
        // Pictures from before the head stood still may still be on their way.
        std::vector<Sighting> seen;
        const bool matched = waitUntil([&] {
            if (!nextPicture())
                return false;
            seen = sightings(pictureOf(player.picture()), scene, now);
            return !seen.empty() && std::all_of(seen.begin(), seen.end(), [](const Sighting& s) { return s.matches; });
        });
        for (const Sighting& sighting : seen)
            EXPECT_TRUE(sighting.matches) << sighting.describe();
        EXPECT_TRUE(matched) << "the picture never showed the scene where the head points";
        previous = now;
    }
    binding.home(0);
    ASSERT_TRUE(waitUntil([&] {
        const auto at = restingPosition(camsim.onvifPort());
        return at && at->pan == 0 && at->tilt == 0 && at->zoom == 0;
    }));
}

TEST_F(StreamingPlayerTest, WithoutACameraTheSteeringCallsDoNothingButSaySo)
{
    binding.pan(3);
    binding.stopMotion();
    EXPECT_TRUE(player.statusLine().contains("No camera")) << player.statusLine().toStdString();
    binding.setSpeed(4); // kept for the camera to come
}

TEST_F(StreamingPlayerTest, BrightnessAtItsTopGivesABrighterPicture)
{
    add();
    binding.setPlaying(true);
    ASSERT_TRUE(nextPicture());
    const double before = meanLuma(player.picture());
    binding.setBrightness(100);
    ASSERT_TRUE(waitUntil([&] { return nextPicture() && meanLuma(player.picture()) > before + 40; }))
        << before << " then " << meanLuma(player.picture());
}

TEST_F(StreamingPlayerTest, DecodingOffShowsNoNewPicturesUntilItIsOnAgain)
{
    add();
    binding.setPlaying(true);
    ASSERT_TRUE(nextPicture());
    binding.setDecoding(false);
    // Pictures decoded before the switch may still arrive; then none come.
    waitUntil([&] { return !nextPicture(500ms); }, 5s);
    const std::uint64_t stopped = player.picturesShown();
    EXPECT_FALSE(nextPicture(1500ms)) << "pictures kept coming";
    EXPECT_EQ(player.picturesShown(), stopped);
    EXPECT_FALSE(player.picture().isNull()) << "the last picture stays";
    EXPECT_TRUE(player.statusLine().contains("decoding off"));
    binding.setDecoding(true);
    EXPECT_TRUE(nextPicture());
}

TEST_F(StreamingPlayerTest, TalkWithoutABackChannelIsReleasedAfterTheCall)
{
    std::vector<std::string> codes;
    player.setMessageSink([&](const std::string& code, const std::string&) { codes.push_back(code); });
    binding.talk(true);
    EXPECT_TRUE(codes.empty()) << "raised from the event loop, not within the call";
    EXPECT_TRUE(waitUntil([&] { return !codes.empty(); }, 2s));
    EXPECT_EQ(codes, std::vector<std::string>{"W0083"});
}

std::string tourState(int port)
{
    return onvifCall(port, PtzService,
                     "<tptz:GetPresetTours><tptz:ProfileToken>main</tptz:ProfileToken></tptz:GetPresetTours>")
        .text("State");
}

// The camera's commands run off the window's thread: a refusal comes back
// as a note on the status line, and the camera stays usable.
TEST_F(StreamingPlayerTest, PatrolRunsTheCamerasTourAndARefusalIsNoted)
{
    add();
    binding.patrol(1);
    ASSERT_TRUE(waitUntil([&] { return player.statusLine().contains("no presets to visit"); }))
        << player.statusLine().toStdString();
    EXPECT_EQ(tourState(camsim.onvifPort()), "Idle");

    for (const char* name : {"Gate", "Yard"}) {
        const SoapReply stored =
            onvifCall(camsim.onvifPort(), PtzService,
                      std::string("<tptz:SetPreset><tptz:ProfileToken>main</tptz:ProfileToken><tptz:PresetName>") + name
                          + "</tptz:PresetName></tptz:SetPreset>");
        ASSERT_EQ(stored.status, 200) << stored.body;
    }
    binding.patrol(1);
    ASSERT_TRUE(waitUntil([&] { return tourState(camsim.onvifPort()) == "Touring"; }));
    EXPECT_FALSE(player.statusLine().contains("no presets")) << "a new command clears the note";
    binding.stopMotion();
    EXPECT_TRUE(waitUntil([&] { return tourState(camsim.onvifPort()) == "Idle"; }));
}

TEST_F(StreamingPlayerTest, AWrongPasswordFailsNamingTheRefusalAndNoPassword)
{
    const std::string description = failureOf([&] { add(1, "not-the-password-4711"); });
    EXPECT_NE(description.find("NotAuthorized"), std::string::npos) << description;
    EXPECT_NE(description.find("127.0.0.1:" + std::to_string(camsim.onvifPort())), std::string::npos) << description;
    EXPECT_EQ(description.find("4711"), std::string::npos) << description;
    EXPECT_EQ(binding.currentCamera(), "");
}

TEST_F(StreamingPlayerTest, AProfileTheCameraLacksFailsSayingSo)
{
    const std::string description = failureOf([&] { add(3); });
    EXPECT_NE(description.find("no profile 3"), std::string::npos) << description;
}

// Unreachable cameras fail within the camera time-out, naming host and port.
class UnreachableCamera : public StreamingPlayerTest {
protected:
    UnreachableCamera() : StreamingPlayerTest({}, 2) {}
};

TEST_F(UnreachableCamera, RefusedOrSilentItFailsWithinTheTimeOut)
{
    const RefusingPort refusing;
    // A port that takes connections and never answers them.
    std::uint16_t silentPort = 0;
    const int silent = bindLoopback(silentPort);
    ASSERT_EQ(::listen(silent, 4), 0);
    struct Case {
        const char* name;
        int port;
        const char* cause;
    };
    for (const Case& c : {Case{"refused", refusing.port(), "refused"}, Case{"silent", silentPort, "time"}}) {
        SCOPED_TRACE(c.name);
        const auto started = std::chrono::steady_clock::now();
        const std::string description = failureOf([&] { add(1, "wren", c.port); });
        EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
        EXPECT_NE(description.find("127.0.0.1:" + std::to_string(c.port)), std::string::npos) << description;
        EXPECT_NE(description.find(c.cause), std::string::npos) << description;
    }
    ::close(silent);
}

// camsim cuts every stream after a second: the player says it lost the
// stream, and comes back with a new one.
class CutStream : public StreamingPlayerTest {
protected:
    CutStream() : StreamingPlayerTest({"--cut-rtsp-after", "2"}) {}
};

TEST_F(CutStream, ALostStreamIsShownAndComesBack)
{
    add();
    binding.setPlaying(true);
    ASSERT_TRUE(nextPicture());
    ASSERT_TRUE(waitUntil([&] { return player.statusLine().contains("lost"); })) << player.statusLine().toStdString();
    EXPECT_TRUE(player.statusLine().contains("reconnecting in")) << player.statusLine().toStdString();
    ASSERT_TRUE(waitUntil([&] { return player.statusLine().contains("live"); })) << player.statusLine().toStdString();
    EXPECT_TRUE(nextPicture());
}

// Pausing and playing again, as every accepted settings change does, keeps
// the one RTSP session and brings fresh pictures.
class LoggedCamera : public StreamingPlayerTest {
protected:
    LoggedCamera() : StreamingPlayerTest({"--log", logFile()}) {}
    static std::string logFile()
    {
        static const std::string file = "/tmp/streaming-player-test-" + std::to_string(::getpid()) + ".log";
        return file;
    }
    // camsim logs each RTSP session as it ends.
    int endedSessions() const
    {
        std::ifstream in(logFile());
        int sessions = 0;
        for (std::string line; std::getline(in, line);)
            sessions += line.find("\"rtsp\":") != std::string::npos;
        return sessions;
    }
};

TEST_F(LoggedCamera, PauseAndPlayKeepTheSession)
{
    add();
    binding.setPlaying(true);
    ASSERT_TRUE(nextPicture());
    for (int round = 0; round < 3; ++round) {
        binding.setPlaying(false);
        binding.setPlaying(true);
    }
    EXPECT_TRUE(nextPicture());
    EXPECT_TRUE(nextPicture());
    EXPECT_EQ(endedSessions(), 0);
    binding.removeCameras();
    EXPECT_TRUE(waitUntil([&] { return endedSessions() > 0; })) << "camsim logged no end of the session";
    EXPECT_EQ(endedSessions(), 1);
    std::remove(logFile().c_str());
}

} // namespace

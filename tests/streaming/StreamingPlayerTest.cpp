// The streaming player against camsim on loopback, for real: ONVIF to find
// and steer the camera, RTSP and a decoder for its picture. Tests wait on the
// player's signals and camsim's status, never on a fixed sleep.
#include "CamsimCamera.h"
#include "LogLines.h"
#include "CamsimProcess.h"
#include "FailureOf.h"
#include "HeadStatus.h"
#include "LoopbackPort.h"
#include "OnvifRequest.h"
#include "PictureReading.h"
#include "PlayerBinding.h"
#include "RtspViewer.h"
#include "Scene.h"
#include "SetAheadClock.h"
#include "ShownView.h"
#include "StreamingPlayer.h"
#include "Trace.h"
#include "WaitForEvents.h"

#include <QImage>

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <set>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

double meanLuma(const QImage& image)
{
    double sum = 0;
    for (int y = 0; y < image.height(); y += 4)
        for (int x = 0; x < image.width(); x += 4)
            sum += qGray(image.pixel(x, y));
    return sum / ((image.height() / 4) * (image.width() / 4));
}

std::string absoluteMove(const PtzPosition& to)
{
    return "<tptz:AbsoluteMove><tptz:ProfileToken>main</tptz:ProfileToken><tptz:Position><tt:PanTilt x=\""
        + std::to_string(to.pan) + "\" y=\"" + std::to_string(to.tilt) + "\"/><tt:Zoom x=\"" + std::to_string(to.zoom)
        + "\"/></tptz:Position></tptz:AbsoluteMove>";
}

// The figure before " fps" on the status line; -1 when there is none.
int framesPerSecondOf(const QString& status)
{
    const int end = status.indexOf(" fps");
    if (end < 0)
        return -1;
    const int start = status.lastIndexOf(' ', end - 1) + 1;
    return status.mid(start, end - start).toInt();
}

// camsim stopped (SIGSTOP) while this lives: connections are still taken by
// the system, and nothing answers them.
class Frozen {
public:
    explicit Frozen(pid_t pid) : pid_(pid) { ::kill(pid_, SIGSTOP); }
    ~Frozen() { ::kill(pid_, SIGCONT); }
    Frozen(const Frozen&) = delete;
    Frozen& operator=(const Frozen&) = delete;

private:
    pid_t pid_;
};


// A stream module that cannot make a session, as when a plugin is missing.
class MissingPlugin : public StreamSessions {
public:
    std::unique_ptr<StreamSession> open(const std::string&, const std::string&, const std::string&,
                                        std::chrono::seconds, StreamSession::Listener) override
    {
        throw Failure("GStreamer has no element rtspsrc: is its plugin package installed?");
    }
};

using Tune = std::function<void(StreamingSettings&)>;

StreamingSettings settingsWith(const Tune& tune, SteadyClock& clock)
{
    StreamingSettings settings;
    settings.clock = &clock;
    if (tune)
        tune(settings);
    return settings;
}

class StreamingPlayerTest : public testing::Test {
protected:
    explicit StreamingPlayerTest(std::vector<std::string> camsimOptions = {}, const Tune& tune = {})
        : camsim(1, std::move(camsimOptions)), player(settingsWith(tune, clock))
    {
        player.resize(352, 288);
        player.show();
    }

    void add(int channel = 1, const std::string& password = "wren", int port = 0)
    {
        AddCameraArgs camera = camsimCamera(port ? port : camsim.onvifPort());
        camera.channel = static_cast<std::int16_t>(channel);
        camera.out = &cameraNumber;
        camera.password = password;
        binding.addCamera(camera);
    }

    // The next picture the player shows, once it is one newer than now.
    bool nextPicture(std::chrono::milliseconds limit = 20s)
    {
        const std::uint64_t seen = player.picturesShown();
        return waitUntil([&] { return player.picturesShown() > seen; }, limit);
    }

    bool statusSays(const char* words, std::chrono::milliseconds limit = 20s)
    {
        return waitUntil([&] { return player.statusLine().contains(words); }, limit);
    }

    // Pictures decoded before a switch may still arrive; then none come.
    void untilPicturesStop()
    {
        waitUntil([&] { return !nextPicture(500ms); }, 5s);
    }

    std::string status() const { return player.statusLine().toStdString(); }

    CamsimProcess camsim;
    // The player's timers run by it: the steady clock until a test sets it ahead.
    SetAheadClock clock;
    StreamingPlayer player;
    PlayerBinding binding{player};
    std::int16_t cameraNumber = 0;
};

// Frames come at the stream's size as decoded, scaled to the player's place
// keeping their aspect.
TEST_F(StreamingPlayerTest, AddedAndPlayingItShowsTheProfilesPicturesScaledToItsPlace)
{
    struct Case {
        int channel;
        QSize stream;
    };
    const QSize place(352, 288 - (player.fontMetrics().height() + 4));
    for (const Case& c : {Case{1, {640, 480}}, Case{2, {352, 240}}}) {
        SCOPED_TRACE(c.channel);
        add(c.channel);
        EXPECT_EQ(cameraNumber, 1);
        EXPECT_EQ(binding.currentCamera(), "di_DLinkCam3 127.0.0.1:" + std::to_string(camsim.onvifPort())
                                               + " ch" + std::to_string(c.channel) + " A3!B1!C1!D1");
        binding.setPlaying(true);
        ASSERT_TRUE(nextPicture()) << status();
        ASSERT_TRUE(nextPicture());
        EXPECT_EQ(player.streamSize(), c.stream);
        const QSize fitted = c.stream.scaled(place, Qt::KeepAspectRatio);
        EXPECT_NEAR(player.picture().width(), fitted.width(), 1);
        EXPECT_NEAR(player.picture().height(), fitted.height(), 1);
        const QString line = player.statusLine();
        EXPECT_TRUE(line.contains("live")) << line.toStdString();
        EXPECT_TRUE(line.contains(QString("%1×%2").arg(c.stream.width()).arg(c.stream.height()))) << line.toStdString();
        EXPECT_FALSE(line.contains("wren"));
        binding.removeCameras();
        EXPECT_EQ(binding.currentCamera(), "");
        EXPECT_TRUE(player.picture().isNull()) << "the picture is cleared";
        cameraNumber = 0;
    }
}

// A new place for the player: the pipeline scales to it from then on.
TEST_F(StreamingPlayerTest, PicturesFollowTheSizeOfThePlace)
{
    add();
    binding.setPlaying(true);
    ASSERT_TRUE(nextPicture()) << status();
    const int statusHeight = player.fontMetrics().height() + 4;
    for (const QSize size : {QSize(200, 300), QSize(640, 200), QSize(352, 288)}) {
        SCOPED_TRACE(std::to_string(size.width()) + "x" + std::to_string(size.height()));
        player.resize(size);
        const QSize fitted = QSize(640, 480).scaled(size - QSize(0, statusHeight), Qt::KeepAspectRatio);
        EXPECT_TRUE(waitUntil([&] {
            return nextPicture() && std::abs(player.picture().width() - fitted.width()) <= 1
                && std::abs(player.picture().height() - fitted.height()) <= 1;
        })) << "last picture " << player.picture().width() << "x" << player.picture().height();
        EXPECT_EQ(player.streamSize(), QSize(640, 480));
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
        const auto moved = waitForHead(camsim.onvifPort(), [&](const HeadStatus& head) {
            const PtzPosition& at = head.position;
            return !head.moving && (at.pan != previous.pan || at.tilt != previous.tilt || at.zoom != previous.zoom);
        });
        ASSERT_TRUE(moved) << "the head did not move";
        // Pictures from before the head stood still may still be on their way.
        EXPECT_TRUE(waitUntil([&] { return nextPicture() && showsTheView(player.picture(), scene, moved->position); }))
            << showsTheView(player.picture(), scene, moved->position).message();
        previous = moved->position;
    }
    binding.home(0);
    ASSERT_TRUE(waitForHead(camsim.onvifPort(), [](const HeadStatus& head) {
        return head.position.pan == 0 && head.position.tilt == 0 && head.position.zoom == 0;
    }));
}

// After Play nothing older than the present is shown: the first picture
// shows where the head points now, not a picture of the view before the
// pause with the new one smeared over it.
TEST_F(StreamingPlayerTest, PlayShowsThePresent)
{
    const Scene scene(0);
    add();
    binding.setPlaying(true);
    ASSERT_TRUE(nextPicture()) << status();
    binding.setPlaying(false);
    untilPicturesStop();
    // A view far from the first: landmark 7, close up.
    const PtzPosition target = lookingAt(scene, 7, 0.5);
    ASSERT_EQ(onvifCall(camsim.onvifPort(), PtzService, absoluteMove(target)).status, 200);
    const auto moved = waitForHead(camsim.onvifPort(), [&](const HeadStatus& head) {
        return !head.moving && std::abs(head.position.zoom - target.zoom) < 1e-6;
    });
    ASSERT_TRUE(moved);
    std::optional<QImage> first;
    QObject::connect(&player, &StreamingPlayer::pictureShown, &player, [&] {
        if (!first)
            first = player.picture();
    });
    binding.setPlaying(true);
    EXPECT_EQ(player.pictureMark(), "") << "the picture on show is not marked paused";
    ASSERT_TRUE(waitUntil([&] { return first.has_value(); })) << status();
    EXPECT_TRUE(showsTheView(*first, scene, moved->position));
}

// Each steering call without a camera does nothing but says what it did not do.
TEST_F(StreamingPlayerTest, WithoutACameraEachSteeringCallSaysWhatItDidNotDo)
{
    struct Case {
        const char* name;
        std::function<void()> call;
        const char* note;
    };
    const Case cases[] = {
        {"pan", [&] { binding.pan(3); }, "No camera: nothing to move"},
        {"tilt", [&] { binding.tilt(-3); }, "No camera: nothing to move"},
        {"zoom", [&] { binding.zoom(3); }, "No camera: nothing to move"},
        {"stop", [&] { binding.stopMotion(); }, "No camera: nothing to stop"},
        {"home", [&] { binding.home(0); }, "No camera: nothing to go home"},
        {"cruise", [&] { binding.cruise(1); }, "No camera: nothing to cruise"},
        {"patrol", [&] { binding.patrol(1); }, "No camera: nothing to patrol"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        binding.refreshLocale(); // another call between, so each note is its own
        c.call();
        EXPECT_EQ(status(), c.note);
    }
}

// The speed set before the camera came steers its cruise: camsim pans at
// that share of its top speed (one unit of its range a second).
TEST_F(StreamingPlayerTest, CruisePansAtTheSpeedSetBeforehand)
{
    struct Case {
        std::int16_t speed;
        double unitsPerSecond;
    };
    for (const Case& c : {Case{-4, 0.1}, Case{0, 0.5}, Case{4, 0.9}}) {
        SCOPED_TRACE(c.speed);
        binding.removeCameras();
        binding.setSpeed(c.speed);
        add();
        binding.cruise(1);
        const auto moving = [&](const HeadStatus& head) { return head.moving && head.position.pan > 0; };
        ASSERT_TRUE(waitForHead(camsim.onvifPort(), moving));
        const auto sampled = [&] {
            const auto before = Clock::now();
            const HeadStatus head = headStatus(camsim.onvifPort());
            return std::pair(before + (Clock::now() - before) / 2, head.position.pan);
        };
        // The rate over a fifth of the range: long enough that the time of
        // a request is small beside it.
        const auto started = sampled();
        std::pair<Clock::time_point, double> ended;
        ASSERT_TRUE(waitUntil([&] {
            ended = sampled();
            return ended.second >= started.second + 0.2;
        }, 5s));
        const double seconds = std::chrono::duration<double>(ended.first - started.first).count();
        // Within half a speed step (0.1 a second), so a speed off by one fails.
        EXPECT_NEAR((ended.second - started.second) / seconds, c.unitsPerSecond, 0.05);
        binding.stopMotion();
        binding.home(0);
        ASSERT_TRUE(waitForHead(camsim.onvifPort(),
                                [](const HeadStatus& head) { return !head.moving && head.position.pan == 0; }));
    }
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
    untilPicturesStop();
    const std::uint64_t stopped = player.picturesShown();
    EXPECT_FALSE(nextPicture(1500ms)) << "pictures kept coming";
    EXPECT_EQ(player.picturesShown(), stopped);
    EXPECT_FALSE(player.picture().isNull()) << "the last picture stays";
    EXPECT_TRUE(player.statusLine().contains("decoding off"));
    EXPECT_EQ(player.pictureMark(), "DECODING OFF");
    binding.setDecoding(true);
    EXPECT_TRUE(nextPicture());
}

// The figure counts the pictures of the last whole second: each profile's rate.
TEST_F(StreamingPlayerTest, TheStatusLineShowsTheFrameRate)
{
    struct Case {
        int channel;
        int low, high; // camsim sends 25 and 15 frames a second
    };
    for (const Case& c : {Case{1, 20, 26}, Case{2, 12, 16}}) {
        SCOPED_TRACE(c.channel);
        add(c.channel);
        binding.setPlaying(true);
        ASSERT_TRUE(nextPicture()) << status();
        EXPECT_TRUE(waitUntil([&] {
            const int rate = framesPerSecondOf(player.statusLine());
            return rate >= c.low && rate <= c.high;
        }, 5s)) << status();
    }
}

// A camera without a back channel: PlayerTalk (camsim's streams all take one).
TEST_F(StreamingPlayerTest, TalkWithoutACameraIsReleasedAfterTheCall)
{
    std::vector<std::string> released;
    player.setMessageSink(
        [&](const std::string& code, const std::string& why) { released.push_back(code + ": " + why); });
    binding.talk(true);
    EXPECT_TRUE(released.empty()) << "raised from the event loop, not within the call";
    EXPECT_TRUE(waitUntil([&] { return !released.empty(); }, 2s));
    EXPECT_EQ(released, std::vector<std::string>{"W0083: No camera to talk to"});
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
    ASSERT_TRUE(statusSays("no presets to visit")) << status();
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

// With a request under way to a camera that does not answer (camsim
// stopped), the camera goes within a second, and its command still queued
// is never sent.
TEST_F(StreamingPlayerTest, ACameraGoesWithinASecondWithACommandInFlight)
{
    struct Case {
        const char* name;
        std::function<void(std::unique_ptr<StreamingPlayer>&)> removal;
    };
    const Case cases[] = {
        {"RemoveCameras", [](std::unique_ptr<StreamingPlayer>& p) { PlayerBinding(*p).removeCameras(); }},
        {"the window closing", [](std::unique_ptr<StreamingPlayer>& p) { p.reset(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Trace trace;
        StreamingSettings settings;
        settings.trace = &trace;
        auto other = std::make_unique<StreamingPlayer>(settings);
        PlayerBinding steer(*other);
        steer.addCamera(camsimCamera(camsim.onvifPort()));
        // The add's own questions answered and its events waiting in a pull:
        // from then on the command thread is idle and the events hold their
        // one connection, so the next new connection is the pan's.
        const auto told = [&](const char* what) {
            const auto entries = trace.entries();
            return std::any_of(entries.begin(), entries.end(), [&](const auto& entry) {
                return entry->what == what && !entry->outcome.starts_with("asked again");
            });
        };
        ASSERT_TRUE(waitUntil(
            [&] {
                return told("GetVideoEncoderConfiguration") && told("GetNodes") && told("GetPresetTours")
                    && told("events subscribed") && hasConnectionTo(camsim.onvifPort(), TcpState::Established);
            },
            10s))
            << "the add's questions were never answered";
        {
            const Frozen frozen(camsim.pid());
            const std::set<std::string> before = connectionsTo(camsim.onvifPort(), TcpState::Established);
            steer.pan(3);
            ASSERT_TRUE(waitUntil(
                [&] {
                    const std::set<std::string> now = connectionsTo(camsim.onvifPort(), TcpState::Established);
                    return std::any_of(now.begin(), now.end(), [&](const auto& c) { return !before.contains(c); });
                },
                5s))
                << "the move never reached the camera";
            steer.zoom(3);
            const auto started = Clock::now();
            c.removal(other);
            EXPECT_LT(Clock::now() - started, 1500ms);
        }
        const auto still = headAtRest(camsim.onvifPort());
        ASSERT_TRUE(still);
        EXPECT_EQ(still->position.zoom, 0) << "the queued zoom was sent";
        other.reset();
        add();
        binding.home(0);
        ASSERT_TRUE(waitForHead(camsim.onvifPort(),
                                [](const HeadStatus& head) { return !head.moving && head.position.pan == 0; }));
        binding.removeCameras();
    }
}

// The stream module's sessions, or others in their place.
class SwitchedSessions : public StreamSessions {
public:
    StreamSessions* to = nullptr; // null: the module's
    std::unique_ptr<StreamSession> open(const std::string& uri, const std::string& account,
                                        const std::string& password, std::chrono::seconds answerWithin,
                                        StreamSession::Listener listener) override
    {
        return (to ? *to : StreamSessions::module()).open(uri, account, password, answerWithin, std::move(listener));
    }
};

SwitchedSessions& switchedSessions()
{
    static SwitchedSessions sessions;
    return sessions;
}

// Every way an add fails: the failure names the camera and the cause, never
// the password, and the player holds nothing of the camera afterwards.
class FailingAdd : public StreamingPlayerTest {
protected:
    FailingAdd()
        : StreamingPlayerTest({}, [](StreamingSettings& s) { s.cameraTimeoutSeconds = 2, s.sessions = &switchedSessions(); })
    {
    }
    ~FailingAdd() override { switchedSessions().to = nullptr; }
};

TEST_F(FailingAdd, TheFailureNamesTheCameraAndTheCauseAndNothingOfItStays)
{
    const RefusingPort refusing;
    // A port that takes connections and never answers them.
    std::uint16_t silentPort = 0;
    const int silent = bindLoopback(silentPort);
    ASSERT_EQ(::listen(silent, 4), 0);
    MissingPlugin missing;
    struct Case {
        const char* name;
        int port;
        int channel;
        std::string password;
        StreamSessions* sessions;
        std::vector<std::string> told;
    };
    const std::string camera = "127.0.0.1:" + std::to_string(camsim.onvifPort());
    const Case cases[] = {
        {"wrong password", camsim.onvifPort(), 1, "not-the-password-4711", nullptr, {"NotAuthorized", camera}},
        {"no such profile", camsim.onvifPort(), 3, "wren", nullptr, {"no profile 3", camera}},
        {"refused", refusing.port(), 1, "wren", nullptr, {"refused", "127.0.0.1:" + std::to_string(refusing.port())}},
        {"silent", silentPort, 1, "wren", nullptr, {"time", "127.0.0.1:" + std::to_string(silentPort)}},
        {"no stream", camsim.onvifPort(), 1, "wren", &missing, {"no element rtspsrc"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        switchedSessions().to = c.sessions;
        cameraNumber = 0;
        const auto started = Clock::now();
        const std::string description = failureOf([&] { add(c.channel, c.password, c.port); });
        EXPECT_LT(Clock::now() - started, 5s);
        for (const std::string& words : c.told)
            EXPECT_NE(description.find(words), std::string::npos) << description;
        EXPECT_EQ(description.find("4711"), std::string::npos) << description;
        EXPECT_EQ(description.find("wren"), std::string::npos) << description;
        EXPECT_EQ(binding.currentCamera(), "");
        EXPECT_EQ(cameraNumber, 0);
        EXPECT_EQ(status(), "No camera");
        binding.pan(3);
        EXPECT_EQ(status(), "No camera: nothing to move") << "no camera left to steer";
    }
    ::close(silent);
}

// camsim cuts every stream two seconds after it starts playing: the player
// says it lost the stream, and comes back with a new one; paused, it says
// so again once the new session stands. The delay before the new try is
// jumped over on the player's clock.
class CutStream : public StreamingPlayerTest {
protected:
    CutStream() : StreamingPlayerTest({"--cut-rtsp-after", "2"}) {}
};

TEST_F(CutStream, ALostStreamIsShownAndComesBack)
{
    add();
    binding.setPlaying(true);
    ASSERT_TRUE(nextPicture());
    ASSERT_TRUE(statusSays("lost")) << status();
    EXPECT_TRUE(player.statusLine().contains("reconnecting in 1 s")) << status();
    EXPECT_EQ(player.pictureMark(), "LOST");
    clock.setAhead(1s);
    ASSERT_TRUE(statusSays("live")) << status();
    EXPECT_TRUE(nextPicture());
}

TEST_F(CutStream, AStreamLostWhilePausedComesBackPaused)
{
    add();
    binding.setPlaying(true);
    ASSERT_TRUE(nextPicture());
    binding.setPlaying(false);
    ASSERT_TRUE(statusSays("lost")) << status();
    EXPECT_EQ(player.pictureMark(), "LOST");
    clock.setAhead(1s);
    ASSERT_TRUE(waitUntil([&] { return player.statusLine().endsWith("· paused"); })) << status();
    EXPECT_EQ(player.pictureMark(), "PAUSED: press Play");
    EXPECT_FALSE(player.picture().isNull()) << "the last picture stays";
}

// camsim stops sending two seconds into each stream and keeps the session:
// no picture for the stall time is a lost stream, opened again after a
// second. The player's clock is set ahead over the stall time and the delay,
// so neither is waited out.
class StalledStream : public StreamingPlayerTest {
protected:
    StalledStream() : StreamingPlayerTest({"--stall-after", "2"}, [](StreamingSettings& s) { s.stallSeconds = 2; }) {}
};

TEST_F(StalledStream, NoPictureForTheStallTimeIsALostStreamThatComesBack)
{
    add();
    binding.setPlaying(true);
    ASSERT_TRUE(nextPicture());
    // The clock jumps the stall time past the last picture; one that comes
    // between the jump and the player's look holds the stream, and the clock
    // jumps again. Once camsim sends none, the next look must find the stall.
    std::uint64_t shownAtJump = 0;
    ASSERT_TRUE(waitUntil([&] {
        if (player.statusLine().contains("lost"))
            return true;
        if (player.picturesShown() != shownAtJump) {
            shownAtJump = player.picturesShown();
            clock.setAhead(2s);
        }
        return false;
    }, 10s)) << status();
    EXPECT_TRUE(player.statusLine().contains("lost (no picture for 2 s)")) << status();
    EXPECT_EQ(framesPerSecondOf(player.statusLine()), 0) << status();
    const std::uint64_t before = player.picturesShown();
    clock.setAhead(1s);
    ASSERT_TRUE(statusSays("live")) << status();
    EXPECT_TRUE(waitUntil([&] { return player.picturesShown() > before; })) << status();
}

// Paused or not decoding, no picture is expected: nothing stalls, however
// far the clock goes. A stall watched would end the stream at the next turn
// of the event loop.
TEST_F(StalledStream, AHeldStreamDoesNotStall)
{
    struct Case {
        const char* name;
        bool playing;
        bool decoding;
        const char* shown;
    };
    for (const Case& c : {Case{"paused", false, true, "paused"}, Case{"not decoding", true, false, "decoding off"}}) {
        SCOPED_TRACE(c.name);
        binding.removeCameras();
        binding.setPlaying(c.playing);
        binding.setDecoding(c.decoding);
        add();
        ASSERT_TRUE(statusSays(c.shown)) << status();
        clock.setAhead(10s);
        EXPECT_FALSE(statusSays("lost", 500ms)) << status();
    }
}

// Pausing and playing again, as every accepted settings change does, keeps
// the one RTSP session and brings fresh pictures; compression levels reach
// the camera's encoder once each.
class LoggedCamera : public StreamingPlayerTest {
protected:
    LoggedCamera() : StreamingPlayerTest({"--log", logFile()}) {}
    ~LoggedCamera() override { std::remove(logFile().c_str()); }
    static std::string logFile()
    {
        static const std::string file = "/tmp/streaming-player-test-" + std::to_string(::getpid()) + ".log";
        return file;
    }
    // camsim logs each RTSP session as it ends, and each ONVIF call.
    int logged(const std::string& words) const { return static_cast<int>(logLinesWith(logFile(), {words}).size()); }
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
    EXPECT_EQ(logged("\"rtsp\":"), 0);
    binding.removeCameras();
    EXPECT_TRUE(waitUntil([&] { return logged("\"rtsp\":") > 0; })) << "camsim logged no end of the session";
    EXPECT_EQ(logged("\"rtsp\":"), 1);
}

TEST_F(LoggedCamera, CompressionSetsTheEncodersQualityOncePerLevel)
{
    add();
    const auto quality = [&] {
        return onvifCall(camsim.onvifPort(), MediaService,
                         "<trt:GetVideoEncoderConfiguration><trt:ConfigurationToken>encoder_main"
                         "</trt:ConfigurationToken></trt:GetVideoEncoderConfiguration>")
            .text("Quality");
    };
    struct Case {
        std::int16_t level;
        const char* quality;
        int sent; // SetVideoEncoderConfiguration calls so far
    };
    int homes = 0;
    for (const Case& c : {Case{3, "6", 1}, Case{3, "6", 1}, Case{5, "10", 2}, Case{1, "2", 3}}) {
        SCOPED_TRACE(c.level);
        binding.setCompression(c.level);
        // Commands go in turn: once the camera has the home that follows,
        // the level's command has been sent, or found the level sent already.
        binding.home(1);
        ++homes;
        ASSERT_TRUE(waitUntil([&] { return logged("GotoHome") == homes; }));
        EXPECT_EQ(logged("SetVideoEncoderConfiguration"), c.sent);
        EXPECT_EQ(quality(), c.quality);
    }
    EXPECT_EQ(logged("SetVideoEncoderConfiguration"), 3);
}

} // namespace

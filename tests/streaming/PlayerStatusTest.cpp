// What the streaming player's status line and picture mark say in each
// state, and the frame rate figure they show.
#include "FrameRate.h"
#include "PlayerStatus.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Stream = PlayerStatus::Stream;

PlayerStatus camera(Stream stream, bool playing = true, bool decoding = true)
{
    PlayerStatus s;
    s.camera = "di_DLinkCam3 127.0.0.1:8080 ch1";
    s.profile = "Main stream";
    s.source = "camera";
    s.stream = stream;
    s.playing = playing;
    s.decoding = decoding;
    return s;
}

PlayerStatus showing(PlayerStatus s, int framesPerSecond)
{
    s.width = 640;
    s.height = 480;
    s.framesPerSecond = framesPerSecond;
    return s;
}

PlayerStatus lost(long long retryIn)
{
    PlayerStatus s = showing(camera(Stream::Lost), 0);
    s.lostWhy = "no picture for 5 s";
    s.retryInSeconds = retryIn;
    return s;
}

PlayerStatus with(PlayerStatus s, void (*change)(PlayerStatus&))
{
    change(s);
    return s;
}

TEST(StatusLine, SaysWhatTheStreamDoes)
{
    const std::string name = "di_DLinkCam3 127.0.0.1:8080 ch1";
    struct Case {
        const char* name;
        PlayerStatus status;
        std::string line;
        const char* mark; // nullptr: no picture to mark
    };
    const Case cases[] = {
        {"no camera", {}, "No camera", nullptr},
        {"no camera, a call's note", with({}, [](PlayerStatus& s) { s.note = "No camera: nothing to move"; }),
         "No camera: nothing to move", nullptr},
        {"an add waiting on its camera", with({}, [](PlayerStatus& s) { s.connectingTo = "127.0.0.1:8080"; }),
         "connecting to 127.0.0.1:8080…", nullptr},
        {"connecting, no picture yet", camera(Stream::Connecting),
         name + " · Main stream · from the camera · connecting", ""},
        {"live", showing(camera(Stream::Open), 25),
         name + " · Main stream · 640×480 · 25 fps · from the camera · live", ""},
        {"live, the first second not yet counted", showing(camera(Stream::Open), 0),
         name + " · Main stream · 640×480 · 0 fps · from the camera · live", ""},
        {"paused", showing(camera(Stream::Open, false), 0),
         name + " · Main stream · 640×480 · 0 fps · from the camera · paused", "PAUSED: press Play"},
        {"decoding off", showing(camera(Stream::Open, true, false), 0),
         name + " · Main stream · 640×480 · 0 fps · from the camera · decoding off", "DECODING OFF"},
        {"paused with decoding off", camera(Stream::Open, false, false), name + " · Main stream · from the camera · paused",
         "PAUSED: press Play"},
        {"paused while connecting again", showing(camera(Stream::Connecting, false), 0),
         name + " · Main stream · 640×480 · 0 fps · from the camera · connecting", "PAUSED: press Play"},
        {"lost, counting down", lost(3),
         name + " · Main stream · 640×480 · 0 fps · from the camera · lost (no picture for 5 s), reconnecting in 3 s",
         "LOST"},
        {"lost, the try due: never in 0 s", lost(0),
         name + " · Main stream · 640×480 · 0 fps · from the camera · lost (no picture for 5 s), reconnecting in 1 s",
         "LOST"},
        {"a note follows the state",
         with(showing(camera(Stream::Open), 25), [](PlayerStatus& s) { s.note = "ONVIF Stop failed: refused"; }),
         name + " · Main stream · 640×480 · 25 fps · from the camera · live · ONVIF Stop failed: refused", ""},
        {"the address playing, never its password",
         with(showing(camera(Stream::Open), 25),
              [](PlayerStatus& s) { s.address = "rtsp://root:wren@127.0.0.1:8554/camera1/main"; }),
         name + " · Main stream · 640×480 · 25 fps · from the camera · rtsp://root:***@127.0.0.1:8554/camera1/main · live",
         ""},
        {"motion while it lasts", with(showing(camera(Stream::Open), 25), [](PlayerStatus& s) { s.motion = true; }),
         name + " · Main stream · 640×480 · 25 fps · from the camera · live · motion", ""},
        {"talking, paused", with(showing(camera(Stream::Open, false), 0), [](PlayerStatus& s) { s.talking = true; }),
         name + " · Main stream · 640×480 · 0 fps · from the camera · paused · talking", "PAUSED: press Play"},
        {"motion and talking while lost, then the note",
         with(lost(2),
              [](PlayerStatus& s) {
                  s.motion = s.talking = true;
                  s.note = "alarm line to 127.0.0.1:8001 failed: refused";
              }),
         name + " · Main stream · 640×480 · 0 fps · from the camera · lost (no picture for 5 s), reconnecting in 2 s · "
                "motion · talking · alarm line to 127.0.0.1:8001 failed: refused",
         "LOST"},
        {"a template's camera has no profile",
         with(camera(Stream::Open), [](PlayerStatus& s) { s.profile.clear(), s.source = "streams.ini"; }),
         name + " · from the streams.ini · live", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(statusLine(c.status), c.line);
        if (c.mark) {
            EXPECT_EQ(pictureMark(c.status), c.mark);
        }
    }
}

// Pictures at the given milliseconds from the first, and the figure asked at
// another moment.
TEST(FrameRate, CountsTheLastWholeSecondAndFallsToZeroWhenPicturesStop)
{
    const auto every = [](int from, int to, int step) {
        std::vector<int> at;
        for (int ms = from; ms < to; ms += step)
            at.push_back(ms);
        return at;
    };
    std::vector<int> oneSecondAnd1000 = every(0, 1000, 40);
    oneSecondAnd1000.push_back(1000);
    struct Case {
        const char* name;
        std::vector<int> pictures;
        int askedAt;
        int perSecond;
    };
    const Case cases[] = {
        {"no picture yet", {}, 5000, 0},
        {"the first second not over", every(0, 1000, 40), 999, 0},
        {"a whole second of 25", oneSecondAnd1000, 1000, 25},
        {"held through the next second", oneSecondAnd1000, 1999, 25},
        {"the second after it, one picture", oneSecondAnd1000, 2500, 1},
        {"a whole second without a picture", oneSecondAnd1000, 3000, 0},
        {"a picture after a gap counts no old second", [&] {
             std::vector<int> at = every(0, 1000, 40);
             at.push_back(3500);
             return at;
         }(),
         3600, 0},
        {"a picture after just one whole second without one counts no old second", [&] {
             std::vector<int> at = every(0, 1000, 40);
             at.push_back(2500);
             return at;
         }(),
         2600, 0},
        {"fifteen a second", every(0, 2001, 67), 2000, 15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const FrameRate::Clock::time_point start{std::chrono::seconds(1000)};
        FrameRate rate;
        for (int ms : c.pictures)
            rate.count(start + std::chrono::milliseconds(ms));
        EXPECT_EQ(rate.perSecond(start + std::chrono::milliseconds(c.askedAt)), c.perSecond);
    }
}

} // namespace

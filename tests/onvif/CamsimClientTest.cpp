// The client against a real camsim on loopback ports: every operation, the
// head's moves as camsim's GetStatus reports them (waited on, never slept
// for), the faults camsim sends, and the deadline against cameras that
// refuse or stay silent.
#include "CamsimProcess.h"
#include "FailureOf.h"
#include "HeadStatus.h"
#include "LoopbackPort.h"
#include "OnvifClient.h"
#include "OnvifRequest.h" // camsim's test requests: preset tours, SetPreset
#include "RawServer.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <mutex>
#include <functional>
#include <thread>

namespace {

using namespace std::chrono;
using namespace std::chrono_literals;
using Cause = OnvifFailure::Cause;

struct Head {
    double pan = 0, tilt = 0, zoom = 0;
    bool moving = false;
    bool touring = false;
};

class CamsimClient : public testing::Test {
protected:
    void SetUp() override
    {
        camsim = std::make_unique<CamsimProcess>(1);
        client = std::make_unique<OnvifClient>(OnvifCamera{"127.0.0.1", camsim->onvifPort(), "root", "wren"});
    }

    // The head as camsim reports it, through requests of camsim's own tests.
    Head head() const
    {
        const HeadStatus status = headStatus(camsim->onvifPort());
        const SoapReply tours = onvifCall(camsim->onvifPort(), PtzService,
                                          "<tptz:GetPresetTours><tptz:ProfileToken>main</tptz:ProfileToken>"
                                          "</tptz:GetPresetTours>");
        return {status.position.pan, status.position.tilt, status.position.zoom, status.moving,
                tours.text("State") == "Touring"};
    }
    // Polls camsim until `wanted` holds of the head; the head then.
    Head waitFor(const std::function<bool(const Head&)>& wanted) const
    {
        const auto limit = steady_clock::now() + 20s;
        Head now = head();
        while (!wanted(now) && steady_clock::now() < limit) {
            std::this_thread::sleep_for(20ms);
            now = head();
        }
        EXPECT_TRUE(wanted(now)) << "the head stayed at " << now.pan << ", " << now.tilt << ", " << now.zoom
                                 << (now.moving ? ", moving" : "");
        return now;
    }
    Head stillAt(double pan, double tilt, double zoom) const
    {
        return waitFor([=](const Head& h) {
            return !h.moving && std::abs(h.pan - pan) < 1e-6 && std::abs(h.tilt - tilt) < 1e-6
                && std::abs(h.zoom - zoom) < 1e-6;
        });
    }
    Head still() const
    {
        return waitFor([](const Head& h) { return !h.moving; });
    }

    std::unique_ptr<CamsimProcess> camsim;
    std::unique_ptr<OnvifClient> client;
};

TEST_F(CamsimClient, FindsTheClockServicesProfilesAndStreams)
{
    std::vector<OnvifExchange> trace;
    client->setObserver([&](const OnvifExchange& exchange) { trace.push_back(exchange); });

    client->synchronizeClock();
    EXPECT_LE(abs(client->clockOffset()), 2s);

    const std::string base = "http://127.0.0.1:" + std::to_string(camsim->onvifPort());
    const OnvifServices services = client->services();
    EXPECT_EQ(services.device, camsim->camera(0).deviceUrl);
    EXPECT_EQ(services.media, base + "/onvif/media_service");
    EXPECT_EQ(services.ptz, base + "/onvif/ptz_service");

    const std::vector<OnvifProfile> profiles = client->profiles();
    ASSERT_EQ(profiles.size(), 2u);
    const struct {
        std::string token, name;
        int width, height;
        std::string encoder, uri;
    } expected[] = {{"main", "Main stream", 640, 480, "encoder_main", camsim->camera(0).mainUri},
                    {"sub", "Sub stream", 352, 240, "encoder_sub", camsim->camera(0).subUri}};
    for (std::size_t i = 0; i < profiles.size(); ++i) {
        SCOPED_TRACE(expected[i].token);
        EXPECT_EQ(profiles[i].token, expected[i].token);
        EXPECT_EQ(profiles[i].name, expected[i].name);
        EXPECT_EQ(profiles[i].width, expected[i].width);
        EXPECT_EQ(profiles[i].height, expected[i].height);
        EXPECT_EQ(profiles[i].encoderToken, expected[i].encoder);
        EXPECT_TRUE(profiles[i].hasPtz);
        EXPECT_EQ(profiles[i].ptzNodeToken, "ptz_node");
        EXPECT_EQ(client->streamUri(profiles[i].token), expected[i].uri);
    }

    std::vector<std::string> operations;
    for (const OnvifExchange& exchange : trace) {
        operations.push_back(exchange.operation);
        EXPECT_EQ(exchange.outcome, "ok");
        EXPECT_EQ(exchange.host, "127.0.0.1");
        EXPECT_EQ(exchange.port, camsim->onvifPort());
        EXPECT_GT(exchange.requestBytes, 0u);
        EXPECT_GT(exchange.answerBytes, 0u);
    }
    EXPECT_EQ(operations, (std::vector<std::string>{"GetSystemDateAndTime", "GetServices", "GetProfiles",
                                                    "GetStreamUri", "GetStreamUri"}));
}

TEST_F(CamsimClient, ChangesTheEncoderQualityOfOneProfile)
{
    const OnvifEncoderConfiguration main = client->encoderConfiguration("encoder_main");
    EXPECT_EQ(main.token, "encoder_main");
    EXPECT_EQ(main.encoding, "H264");
    EXPECT_EQ(main.width, 640);
    EXPECT_EQ(main.height, 480);
    EXPECT_EQ(main.quality, 6);

    client->setEncoderQuality(main, 8.5);
    EXPECT_EQ(client->encoderConfiguration("encoder_main").quality, 8.5);
    EXPECT_EQ(client->encoderConfiguration("encoder_sub").quality, 6);

    // camsim refuses what it cannot take, and the quality stays.
    const std::string refused = failureOf([&] { client->setEncoderQuality(main, 11); });
    EXPECT_NE(refused.find("SetVideoEncoderConfiguration at 127.0.0.1:" + std::to_string(camsim->onvifPort())
                           + " failed: SOAP fault env:Sender / ter:InvalidArgVal / ter:ConfigModify: "
                             "Quality must lie within 1 and 10"),
              std::string::npos)
        << refused;
    EXPECT_EQ(client->encoderConfiguration("encoder_main").quality, 8.5);
}

TEST_F(CamsimClient, MovesTheHeadAndBringsItHome)
{
    EXPECT_TRUE(client->supportsRelativeMove("main"));
    EXPECT_TRUE(client->supportsRelativeMove("sub"));

    client->relativeMove("main", 0.5, -0.25, 0.5, 1);
    stillAt(0.5, -0.25, 0.5);
    // A pan alone leaves tilt and zoom where they are.
    client->relativeMove("sub", 0.25, 0, 0, 0.5);
    stillAt(0.75, -0.25, 0.5);

    // 0.3 s up at full speed: the camera ends the move by itself.
    client->continuousMove("main", 0, 1, 0, 300ms);
    const Head timedOut = still();
    EXPECT_NEAR(timedOut.tilt, -0.25 + 0.3, 0.02);
    EXPECT_EQ(timedOut.pan, 0.75);

    // Left for ten seconds, stopped as soon as camsim reports it under way.
    client->continuousMove("main", -0.5, 0, 0, 10s);
    waitFor([](const Head& h) { return h.moving && h.pan < 0.7; });
    client->stop("main");
    const Head stopped = head();
    EXPECT_FALSE(stopped.moving);
    EXPECT_GT(stopped.pan, -1);
    EXPECT_EQ(head().pan, stopped.pan);

    client->gotoHome("main");
    stillAt(0, 0, 0);
}

TEST_F(CamsimClient, StartsAndStopsThePresetTour)
{
    // Two presets, at either side, saved through camsim's own test requests.
    for (const double pan : {0.5, -0.5}) {
        const Head now = still();
        client->relativeMove("main", pan - now.pan, 0, 0, 1);
        stillAt(pan, 0, 0);
        const SoapReply saved = onvifCall(camsim->onvifPort(), PtzService,
                                          "<tptz:SetPreset><tptz:ProfileToken>main</tptz:ProfileToken>"
                                          "</tptz:SetPreset>");
        ASSERT_EQ(saved.status, 200) << saved.body;
    }

    const std::vector<std::string> tours = client->presetTours("main");
    ASSERT_EQ(tours, std::vector<std::string>{"tour_1"});
    client->operatePresetTour("main", tours[0], true);
    // The tour heads for the first preset, away from the second where the head stood.
    waitFor([](const Head& h) { return h.touring && std::abs(h.pan - 0.5) < 1e-6; });

    client->operatePresetTour("main", tours[0], false);
    const Head stopped = head();
    EXPECT_FALSE(stopped.touring);
    EXPECT_FALSE(stopped.moving);
}

// What camsim refuses, as each failure names it.
TEST_F(CamsimClient, NamesEachRefusal)
{
    const struct {
        const char* name;
        std::function<void(OnvifClient&)> call;
        Cause cause;
        std::string piece;
    } rows[] = {
        {"stream of no profile", [](OnvifClient& c) { c.streamUri("nope"); }, Cause::NoSuchProfile,
         "GetStreamUri at 127.0.0.1:" + std::to_string(camsim->onvifPort())
             + " failed: no such profile (SOAP fault env:Sender / ter:InvalidArgVal / ter:NoProfile: no profile "
               "\"nope\")"},
        {"relative move of no profile", [](OnvifClient& c) { c.supportsRelativeMove("nope"); }, Cause::NoSuchProfile,
         "GetProfiles at 127.0.0.1:" + std::to_string(camsim->onvifPort())
             + " failed: no such profile \"nope\" (the camera has main, sub)"},
        {"no such encoder", [](OnvifClient& c) { c.encoderConfiguration("nope"); }, Cause::Fault,
         "ter:NoConfig: no encoder configuration \"nope\""},
        {"a step out of range", [](OnvifClient& c) { c.relativeMove("main", 2, 0, 0, 1); }, Cause::Fault,
         "ter:InvalidTranslation: a translation lies within -1 and 1"},
        {"a speed of nothing", [](OnvifClient& c) { c.relativeMove("main", 0.5, 0, 0, 0); }, Cause::Fault,
         "ter:InvalidSpeed"},
        {"a tour without presets", [](OnvifClient& c) { c.operatePresetTour("main", "tour_1", true); },
         Cause::Fault, "SOAP fault env:Receiver / ter:Action / ter:PresetTourEmpty"},
        {"a tour of no token", [](OnvifClient& c) { c.operatePresetTour("main", "tour_9", false); }, Cause::Fault,
         "ter:NoToken: no such preset tour"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        try {
            row.call(*client);
            ADD_FAILURE() << "no failure";
        } catch (const OnvifFailure& failure) {
            EXPECT_EQ(failure.cause(), row.cause);
            EXPECT_NE(std::string(failure.what()).find(row.piece), std::string::npos) << failure.what();
        }
    }
}

TEST_F(CamsimClient, WrongCredentialsFailAsNotAuthorisedWithoutThePassword)
{
    for (const auto& [account, password] : {std::pair{"root", "not-wren-97"}, std::pair{"admin", "wren"}}) {
        SCOPED_TRACE(account);
        OnvifClient stranger({"127.0.0.1", camsim->onvifPort(), account, password});
        std::vector<OnvifExchange> trace;
        stranger.setObserver([&](const OnvifExchange& exchange) { trace.push_back(exchange); });
        stranger.synchronizeClock(); // open to all
        try {
            stranger.profiles();
            ADD_FAILURE() << "camsim took them";
        } catch (const OnvifFailure& failure) {
            EXPECT_EQ(failure.cause(), Cause::NotAuthorised);
            EXPECT_EQ(std::string(failure.what()),
                      "ONVIF GetProfiles at 127.0.0.1:" + std::to_string(camsim->onvifPort())
                          + " failed: not authorised (SOAP fault env:Sender / ter:NotAuthorized: Sender not "
                            "authorized)");
            ASSERT_EQ(trace.size(), 2u);
            EXPECT_EQ(trace[1].outcome, failure.what());
        }
    }
}

// A port nobody listens on fails at once; a camera that never answers fails
// as timed out within the deadline, whoever holds the answer back. The HTTP
// module counts whole seconds, so with less than one left the client waits
// up to a second and refuses what comes after the deadline.
TEST(OnvifDeadline, RefusedOrSilentCamerasFailWithinIt)
{
    CamsimProcess slow(1, {"--delay-ms", "3500"});
    RefusingPort refusing;
    // Takes connections into its backlog and never reads them.
    std::uint16_t deafPort = 0;
    const int deaf = bindLoopback(deafPort);
    ASSERT_EQ(listen(deaf, 4), 0);
    // Answers 0.7 s late, when less than the HTTP module's one second is left.
    RawServer late(std::vector<RawServer::Answer>{[](const std::string&) {
        std::this_thread::sleep_for(700ms);
        return httpAnswer("200 OK", "<Envelope><Body><GetProfilesResponse/></Body></Envelope>");
    }});

    const struct {
        const char* name;
        int port;
        milliseconds left;
        Cause cause;
        std::string piece;
        milliseconds atLeast, atMost;
    } rows[] = {
        {"refused", refusing.port(), 3000ms, Cause::Unreachable, "failed: cannot connect (connection refused", 0ms,
         500ms},
        {"camsim holding its answer", slow.onvifPort(), 2500ms, Cause::TimedOut,
         "failed: no answer within 2 s (timed out)", 1900ms, 2500ms},
        {"a listener that never reads", deafPort, 1500ms, Cause::TimedOut, "failed: no answer within 1 s (timed out)",
         900ms, 1500ms},
        {"an answer after the deadline", late.port(), 400ms, Cause::TimedOut,
         "failed: timed out: the answer came after the deadline", 650ms, 1000ms},
        {"a deadline already past", slow.onvifPort(), -1ms, Cause::TimedOut,
         "failed: timed out: the deadline passed before the call", 0ms, 100ms},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        OnvifClient client({"127.0.0.1", row.port, "root", "wren"});
        const auto start = steady_clock::now();
        client.setDeadline(start + row.left);
        try {
            client.profiles();
            ADD_FAILURE() << "no failure";
        } catch (const OnvifFailure& failure) {
            const auto spent = steady_clock::now() - start;
            EXPECT_EQ(failure.cause(), row.cause);
            EXPECT_NE(std::string(failure.what()).find("ONVIF GetProfiles at 127.0.0.1:" + std::to_string(row.port)
                                                       + " " + row.piece),
                      std::string::npos)
                << failure.what();
            EXPECT_LE(spent, row.atMost);
            EXPECT_GE(spent, row.atLeast);
        }
    }
    close(deaf);
}

} // namespace

namespace {

// camsim refuses a Digest nonce count that is not above the last it took
// for that nonce. The command thread's client and the events' copy each
// answer their own challenge and count their own nonce, so both, busy at
// once, are never refused; the copy is challenged afresh on its first call.
TEST(CamsimDigest, TwoThreadsEachCountTheirOwnNonceInOrder)
{
    const CamsimProcess camsim(1, {"--auth", "digest"});
    OnvifClient commands(OnvifCamera{"127.0.0.1", camsim.onvifPort(), "root", "wren"});
    commands.profiles();
    OnvifClient events = commands.withOwnCancel();
    std::vector<std::string> told;
    events.setObserver([&](const OnvifExchange& exchange) { told.push_back(exchange.outcome); });
    events.profiles();
    ASSERT_FALSE(told.empty());
    EXPECT_NE(told.front().find("asked again: the camera asks for HTTP Digest"), std::string::npos) << told.front();
    events.setObserver({});

    constexpr int Calls = 150;
    std::atomic<int> refused = 0;
    std::string firstRefusal;
    std::mutex guard;
    const auto busy = [&](OnvifClient& client) {
        for (int i = 0; i < Calls; ++i)
            try {
                client.profiles();
            } catch (const OnvifFailure& failure) {
                if (++refused == 1) {
                    const std::lock_guard lock(guard);
                    firstRefusal = failure.what();
                }
            }
    };
    std::thread other([&] { busy(events); });
    busy(commands);
    other.join();
    EXPECT_EQ(refused, 0) << firstRefusal;
}

} // namespace

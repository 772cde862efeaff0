// Each fault kind started on a real camsim by its HTTP request, seen from
// outside as a recorder would meet it (its RTSP session, its ONVIF port,
// its pictures, its events, its login), and found in the truth file: the
// start written while the request was answered, the end its seconds later.
#include "CamsimProcess.h"
#include "LogLines.h"
#include "OnvifRequest.h"
#include "PictureReading.h"
#include "RtspViewer.h"
#include "TextOf.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <thread>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

using Clock = std::chrono::steady_clock;

std::int64_t nowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Polls `condition` until it holds or `limit` has passed.
bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit)
{
    const auto deadline = Clock::now() + limit;
    while (!condition()) {
        if (Clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

// The newest picture a viewer has: the first within `limit`, then any that came after it.
std::optional<Picture> latest(RtspViewer& viewer, std::chrono::milliseconds limit = 5s)
{
    auto picture = viewer.next(limit);
    while (auto newer = viewer.next(1ms))
        picture = std::move(newer);
    return picture;
}

// Each picture a viewer gets for `span`: when it came and the number it shows.
struct Arrival {
    Clock::time_point at;
    std::optional<std::uint64_t> counter;
};

std::vector<Arrival> watch(RtspViewer& viewer, std::chrono::milliseconds span)
{
    std::vector<Arrival> arrivals;
    const auto until = Clock::now() + span;
    while (Clock::now() < until)
        if (auto picture = viewer.next(100ms))
            arrivals.push_back({Clock::now(), readCounter(*picture)});
    return arrivals;
}

// The longest time between two pictures, and the numbers on either side of it.
struct Silence {
    std::chrono::milliseconds longest{0};
    std::uint64_t before = 0, after = 0;
};

Silence longestSilence(const std::vector<Arrival>& arrivals)
{
    Silence silence;
    for (std::size_t i = 1; i < arrivals.size(); ++i) {
        const auto gap = std::chrono::duration_cast<std::chrono::milliseconds>(arrivals[i].at - arrivals[i - 1].at);
        if (gap > silence.longest)
            silence = {gap, arrivals[i - 1].counter.value_or(0), arrivals[i].counter.value_or(0)};
    }
    return silence;
}

std::optional<std::uint64_t> counterNow(RtspViewer& viewer)
{
    const auto picture = latest(viewer);
    return picture ? readCounter(*picture) : std::nullopt;
}

// GetSystemDateAndTime's UTC time as seconds since 1970, and the boot time
// camsim adds; status 0 when the camera answered nothing.
struct CameraTime {
    int status = 0;
    std::time_t utc = 0;
    std::string boot;
};

CameraTime cameraTime(int port)
{
    const SoapReply reply = onvifCall(port, DeviceService, "<tds:GetSystemDateAndTime/>", Credentials::none());
    CameraTime time{reply.status, 0, reply.text("BootTime")};
    if (reply.status == 200) {
        const pugi::xml_node utc = reply.find("UTCDateTime");
        std::tm parts{};
        parts.tm_year = utc.child("tt:Date").child("tt:Year").text().as_int() - 1900;
        parts.tm_mon = utc.child("tt:Date").child("tt:Month").text().as_int() - 1;
        parts.tm_mday = utc.child("tt:Date").child("tt:Day").text().as_int();
        parts.tm_hour = utc.child("tt:Time").child("tt:Hour").text().as_int();
        parts.tm_min = utc.child("tt:Time").child("tt:Minute").text().as_int();
        parts.tm_sec = utc.child("tt:Time").child("tt:Second").text().as_int();
        time.utc = timegm(&parts);
    }
    return time;
}

// One fault's lines in the truth file, read with a pattern of the test's own.
struct TruthSpan {
    std::int64_t start = -1;
    std::int64_t end = -1;
};

TruthSpan truthOf(const std::string& file, const std::string& kind)
{
    TruthSpan span;
    const std::regex line("\\{\"clock_ms\": ([0-9]+), \"camera\": 1, \"fault\": \"" + kind
                          + "\", \"state\": \"(start|end)\".*");
    std::smatch match;
    for (const std::string& text : logLines(file))
        if (std::regex_match(text, match, line))
            (match[2] == "start" ? span.start : span.end) = std::stoll(match[1]);
    return span;
}

class FaultKinds : public testing::Test {
protected:
    void SetUp() override
    {
        truth = (std::filesystem::temp_directory_path()
                 / ("camsim-truth-" + std::to_string(getpid()) + "-"
                    + testing::UnitTest::GetInstance()->current_test_info()->name()))
                    .string();
        std::filesystem::remove(truth);
        std::vector<std::string> options{"--truth", truth};
        if (shared)
            options.push_back("--shared-streams");
        camsim = std::make_unique<CamsimProcess>(1, options);
    }
    void TearDown() override
    {
        camsim.reset();
        std::filesystem::remove(truth);
    }

    int port() const { return camsim->onvifPort(); }

    // Starts a fault; the truth's start must lie between the request and its answer.
    void startFault(const std::string& kind, int seconds, const std::string& values = "")
    {
        HttpCall call;
        call.path = "/camsim/fault?kind=" + kind + "&seconds=" + std::to_string(seconds) + values;
        call.contentType = "text/plain";
        sentMs = nowMs();
        const SoapReply reply = withDigest(port(), call);
        answeredMs = nowMs();
        ASSERT_EQ(reply.status, 200) << reply.body;
        this->kind = kind;
        this->seconds = seconds;
    }

    // The fault's end in the truth, once it has come; checks both lines.
    TruthSpan checkedTruth()
    {
        TruthSpan span;
        EXPECT_TRUE(waitFor([&] { return (span = truthOf(truth, kind)).end >= 0; }, std::chrono::seconds(seconds + 5)))
            << kind << " never ended in the truth";
        EXPECT_GE(span.start, sentMs) << kind;
        EXPECT_LE(span.start, answeredMs) << kind;
        EXPECT_GE(span.end - span.start, seconds * 1000) << kind;
        EXPECT_LE(span.end - span.start, seconds * 1000 + 100) << kind;
        return span;
    }

    // Polls `works` until it does: no try may succeed before the fault's
    // end, and the first success comes once it has ended.
    void expectRecoveryAtEnd(const std::function<bool()>& works)
    {
        std::int64_t lastFailureSent = 0;
        ASSERT_TRUE(waitFor(
            [&] {
                const std::int64_t sent = nowMs();
                if (works())
                    return true;
                lastFailureSent = sent;
                return false;
            },
            std::chrono::seconds(seconds + 10)))
            << kind << ": no recovery";
        const std::int64_t recovered = nowMs();
        const TruthSpan span = checkedTruth();
        EXPECT_GE(recovered, span.start + seconds * 1000) << kind << " recovered early";
        EXPECT_LE(lastFailureSent, span.end) << kind << " still failing after its end";
    }

    // The session a cut or a stall leaves open sees nothing for the fault's
    // seconds, then pictures again whose numbers went on meanwhile.
    void expectSilencedSessionsResumeWhereTheCountStands()
    {
        for (const char* silencing : {"network-cut", "stall"}) {
            RtspViewer viewer(camsim->camera(0).mainUri);
            ASSERT_TRUE(viewer.next());
            startFault(silencing, 2);
            const Silence silence = longestSilence(watch(viewer, 3500ms));
            EXPECT_GE(silence.longest, 1500ms) << silencing;
            EXPECT_LE(silence.longest, 3000ms) << silencing;
            EXPECT_GE(silence.after, silence.before + 2 * 25 - 3) << silencing << ": the frames of the fault were sent";
            EXPECT_FALSE(viewer.ended(0ms)) << silencing << ": " << viewer.error();
            checkedTruth();
        }
    }

    void expectFreezeKeepsFramesComingWithTheSamePicture()
    {
        RtspViewer viewer(camsim->camera(0).mainUri);
        ASSERT_TRUE(viewer.next());
        startFault("freeze", 3);
        // Frames drawn before the freeze may still be on their way: the freeze
        // shows once two pictures in a row carry the same number.
        std::optional<std::uint64_t> first, previous;
        ASSERT_TRUE(waitFor(
            [&] {
                previous = std::exchange(first, counterNow(viewer));
                return first && first == previous;
            },
            2s));
        int pictures = 0;
        const auto until = Clock::now() + 1s;
        while (Clock::now() < until)
            pictures += viewer.next(200ms) ? 1 : 0;
        const auto second = counterNow(viewer);
        ASSERT_TRUE(first && second);
        EXPECT_EQ(*first, *second) << "the picture changed during the freeze";
        EXPECT_GE(pictures, 10) << "frames stopped coming";
        checkedTruth();
        EXPECT_TRUE(waitFor([&] { return counterNow(viewer) > second; }, 3s)) << "the picture stayed frozen";
    }

    bool shared = false; // every camera's streams from the one shared encoding
    std::string truth;
    std::unique_ptr<CamsimProcess> camsim;
    std::string kind;
    int seconds = 0;
    std::int64_t sentMs = 0, answeredMs = 0;
};

TEST_F(FaultKinds, RebootCutsSessionsSilencesOnvifAndBootsAgainCountingFromZero)
{
    const CameraTime before = cameraTime(port());
    ASSERT_FALSE(before.boot.empty());
    RtspViewer viewer(camsim->camera(0).mainUri);
    ASSERT_TRUE(viewer.next());
    startFault("reboot", 2);
    EXPECT_TRUE(viewer.ended(3s)) << "the session outlived the reboot";
    EXPECT_EQ(cameraTime(port()).status, 0);
    expectRecoveryAtEnd([&] { return cameraTime(port()).status == 200; });
    EXPECT_GT(cameraTime(port()).boot, before.boot);
    RtspViewer after(camsim->camera(0).mainUri);
    const auto counter = counterNow(after);
    ASSERT_TRUE(counter);
    EXPECT_LT(*counter, 25u * 3) << "the count did not start again at the reboot";
}

// Where camsim announces itself: a UDP socket of the test's own on loopback.
class AnnouncementListener {
public:
    AnnouncementListener() : fd_(socket(AF_INET, SOCK_DGRAM, 0))
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        bind(fd_, reinterpret_cast<sockaddr*>(&address), size);
        getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size);
        port_ = ntohs(address.sin_port);
    }
    ~AnnouncementListener() { close(fd_); }
    int port() const { return port_; }
    // The next datagram; empty when none comes within `wait`.
    std::string next(std::chrono::milliseconds wait)
    {
        pollfd ready{fd_, POLLIN, 0};
        if (poll(&ready, 1, static_cast<int>(wait.count())) <= 0)
            return "";
        std::string datagram(65536, '\0');
        const ssize_t size = recv(fd_, datagram.data(), datagram.size(), 0);
        datagram.resize(size > 0 ? static_cast<std::size_t>(size) : 0);
        return datagram;
    }

private:
    int fd_;
    int port_ = 0;
};

// After its reboot the camera says Hello again, and only once it is back.
TEST_F(FaultKinds, RebootEndsWithAHello)
{
    AnnouncementListener listener;
    camsim.reset();
    camsim = std::make_unique<CamsimProcess>(
        1, std::vector<std::string>{"--truth", truth, "--discovery-port", "0", "--discovery-announce",
                                    "127.0.0.1:" + std::to_string(listener.port())});
    ASSERT_NE(listener.next(10s).find("/Hello</"), std::string::npos) << "no Hello at the start";
    startFault("reboot", 1);
    const std::string hello = listener.next(5s);
    EXPECT_NE(hello.find("/Hello</"), std::string::npos) << hello;
    EXPECT_GE(truthOf(truth, "reboot").end, 0) << "the Hello came before the reboot ended";
    checkedTruth();
}

// A planned fault happens at its time from camsim's start and ends by itself;
// a schedule with a bad line stops camsim with the line's number.
TEST_F(FaultKinds, TheScheduleStartsFaultsAndABadLineIsNamed)
{
    const std::string schedule = truth + ".faults";
    std::ofstream(schedule) << "# a stall a second in, for a second\n1 1 stall 1\n";
    camsim.reset();
    const std::int64_t before = nowMs();
    camsim = std::make_unique<CamsimProcess>(1, std::vector<std::string>{"--truth", truth, "--faults", schedule});
    kind = "stall";
    seconds = 1;
    TruthSpan span;
    ASSERT_TRUE(waitFor([&] { return (span = truthOf(truth, kind)).end >= 0; }, 10s));
    EXPECT_GE(span.start, before + 1000);
    EXPECT_GE(span.end - span.start, 1000);

    std::ofstream(schedule) << "1 1 stall 1\n1 1 stall 1 every 1\n";
    const auto refused = CamsimProcess::run({"--port", "0", "--rtsp-port", "0", "--no-discovery", "--faults", schedule});
    EXPECT_NE(refused.status, 0);
    EXPECT_NE(refused.err.find("fault schedule line 2: every needs a PERIOD longer"), std::string::npos) << refused.err;
    std::filesystem::remove(schedule);
}

// Among 256 cameras the last one's fault starts while its request is answered.
TEST_F(FaultKinds, AFaultStartsAtOnceOnTheLastOf256Cameras)
{
    camsim.reset();
    camsim = std::make_unique<CamsimProcess>(256, std::vector<std::string>{"--truth", truth});
    HttpCall call;
    call.path = "/camsim/fault?kind=stall&seconds=1";
    call.contentType = "text/plain";
    sentMs = nowMs();
    ASSERT_EQ(withDigest(camsim->onvifPort(255), call).status, 200);
    answeredMs = nowMs();
    const std::regex line("\\{\"clock_ms\": ([0-9]+), \"camera\": 256, \"fault\": \"stall\", \"state\": \"start\".*");
    std::smatch match;
    std::int64_t start = -1;
    for (const std::string& text : logLines(truth))
        if (std::regex_match(text, match, line))
            start = std::stoll(match[1]);
    EXPECT_GE(start, sentMs);
    EXPECT_LE(start, answeredMs);
}

TEST_F(FaultKinds, NetworkCutDropsOnvifAndRefusesNewSessionsUntilItEnds)
{
    RtspViewer viewer(camsim->camera(0).mainUri);
    ASSERT_TRUE(viewer.next());
    startFault("network-cut", 2);
    EXPECT_EQ(cameraTime(port()).status, 0);
    RtspViewer refused(camsim->camera(0).mainUri);
    EXPECT_TRUE(refused.ended(3s)) << "a new session was taken during the cut";
    expectRecoveryAtEnd([&] { return cameraTime(port()).status == 200; });
}

TEST_F(FaultKinds, SilencedSessionsResumeWhereTheCountStands)
{
    expectSilencedSessionsResumeWhereTheCountStands();
}

TEST_F(FaultKinds, FreezeKeepsFramesComingWithTheSamePicture)
{
    expectFreezeKeepsFramesComingWithTheSamePicture();
}

// With shared streams, a camera's silences and its freeze are its own: its
// feed of the common encoding holds back or repeats its last key frame.
class SharedFaultKinds : public FaultKinds {
protected:
    SharedFaultKinds() { shared = true; }
};

TEST_F(SharedFaultKinds, SilencedSessionsResumeWhereTheCountStands)
{
    expectSilencedSessionsResumeWhereTheCountStands();
}

TEST_F(SharedFaultKinds, FreezeKeepsFramesComingWithTheSamePicture)
{
    expectFreezeKeepsFramesComingWithTheSamePicture();
}

TEST_F(FaultKinds, ClockJumpMovesTheCameraClockThenBack)
{
    startFault("clock-jump", 2, "&by=-7200");
    const CameraTime during = cameraTime(port());
    ASSERT_EQ(during.status, 200);
    EXPECT_NEAR(double(during.utc - std::time(nullptr)), -7200, 2);
    expectRecoveryAtEnd([&] { return std::abs(cameraTime(port()).utc - std::time(nullptr)) <= 2; });
}

// What ffprobe (a reader written by others) makes of a new session of camera 1's main stream.
std::string probed(const std::string& uri, const std::string& entries)
{
    return commandOutput("timeout 30 ffprobe -v error -rtsp_transport tcp -show_entries stream=" + entries
                         + " -of csv=p=0 'rtsp://root:wren@" + uri.substr(std::string("rtsp://").size()) + "'");
}

TEST_F(FaultKinds, StreamChangeResizesThePictureInTheSameSession)
{
    RtspViewer viewer(camsim->camera(0).mainUri);
    const auto before = viewer.next();
    ASSERT_TRUE(before);
    EXPECT_EQ(before->width, 640);
    startFault("stream-change", 3, "&width=320&height=240");
    const auto sized = [&](int width, int height) {
        const auto picture = latest(viewer);
        return picture && picture->width == width && picture->height == height;
    };
    EXPECT_TRUE(waitFor([&] { return sized(320, 240); }, 2s)) << "the session kept its size";
    EXPECT_EQ(probed(camsim->camera(0).mainUri, "width,height"), "320,240\n");
    checkedTruth();
    EXPECT_TRUE(waitFor([&] { return sized(640, 480); }, 2s)) << "the size did not come back";
    EXPECT_FALSE(viewer.ended(0ms)) << viewer.error();
}

TEST_F(FaultKinds, CodecChangeGivesNewSessionsTheOtherCodec)
{
    startFault("codec-change", 2);
    EXPECT_EQ(probed(camsim->camera(0).mainUri, "codec_name"), "hevc\n");
    checkedTruth();
    EXPECT_EQ(probed(camsim->camera(0).mainUri, "codec_name"), "h264\n");
}

class EventFaults : public FaultKinds {
protected:
    std::string subscribe()
    {
        const SoapReply reply = onvifCall(port(), EventService,
                                          "<tev:CreatePullPointSubscription><tev:InitialTerminationTime>PT60S"
                                          "</tev:InitialTerminationTime></tev:CreatePullPointSubscription>");
        const std::string address = reply.text("Address");
        EXPECT_NE(address.find("/onvif/"), std::string::npos) << reply.body;
        return address.substr(address.find("/onvif/"));
    }
    SoapReply pull(const std::string& subscription, const std::string& timeout)
    {
        return onvifCall(port(), subscription,
                         "<tev:PullMessages><tev:Timeout>" + timeout
                             + "</tev:Timeout><tev:MessageLimit>100</tev:MessageLimit></tev:PullMessages>");
    }
    static int changes(const SoapReply& reply)
    {
        int found = 0;
        for (std::size_t at = 0; (at = reply.body.find("State\" Value=", at)) != std::string::npos; ++at)
            ++found;
        return found;
    }
};

TEST_F(EventFaults, DropSubscriptionsEndsEveryPullPoint)
{
    const std::string first = subscribe(), second = subscribe();
    ASSERT_EQ(pull(first, "PT0S").status, 200);
    startFault("drop-subscriptions", 1);
    for (const std::string& subscription : {first, second})
        EXPECT_NE(pull(subscription, "PT0S").status, 200) << subscription << " outlived the drop";
    checkedTruth();
}

TEST_F(EventFaults, EventStormDeliversItsRateForItsSeconds)
{
    const std::string subscription = subscribe();
    pull(subscription, "PT0S"); // the initial state
    startFault("event-storm", 1, "&rate=20");
    int events = 0;
    const auto until = Clock::now() + 2s;
    while (Clock::now() < until)
        events += changes(pull(subscription, "PT1S"));
    // One event every 50 ms within the second: 19 or 20 as the timer falls.
    EXPECT_GE(events, 18);
    EXPECT_LE(events, 20);
    checkedTruth();
}

TEST_F(FaultKinds, PasswordChangeRefusesTheAccountThenTakesItBack)
{
    ASSERT_EQ(onvifCall(port(), MediaService, "<trt:GetProfiles/>").status, 200);
    startFault("password-change", 2);
    const SoapReply refused = onvifCall(port(), MediaService, "<trt:GetProfiles/>");
    EXPECT_EQ(refused.faultSubcode(), "ter:NotAuthorized");
    RtspViewer viewer(camsim->camera(0).mainUri);
    EXPECT_TRUE(viewer.ended(3s)) << "the stream took the old password";
    expectRecoveryAtEnd([&] { return onvifCall(port(), MediaService, "<trt:GetProfiles/>").status == 200; });
}

TEST_F(FaultKinds, BadRequestsAreRefusedAndStartNothing)
{
    for (const char* query : {"kind=meltdown&seconds=2", "kind=reboot&seconds=0", "kind=reboot&seconds=3601",
                              "kind=reboot", "kind=clock-jump&seconds=2", "kind=stall&seconds=2&rate=5"}) {
        HttpCall call;
        call.path = std::string("/camsim/fault?") + query;
        call.contentType = "text/plain";
        const SoapReply reply = withDigest(port(), call);
        EXPECT_EQ(reply.status, 400) << query;
        EXPECT_FALSE(reply.body.empty()) << query;
    }
    HttpCall unsigned_;
    unsigned_.path = "/camsim/fault?kind=reboot&seconds=2";
    EXPECT_EQ(httpCall(port(), unsigned_).status, 401);
    EXPECT_EQ(cameraTime(port()).status, 200);
    std::ifstream in(truth);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}).find("\"fault\""), std::string::npos);
}

} // namespace

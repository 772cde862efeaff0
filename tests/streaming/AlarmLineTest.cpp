// The alarm line of a motion to the product's alarm listener (jobsim's, on
// loopback): where MotionAlarmTo may point, the bytes as pindrel sends them,
// and each way a line does not get there.
#include "AlarmLine.h"
#include "AlarmLogs.h"
#include "FailureOf.h"
#include "HttpTransport.h"
#include "JobsimProcess.h"
#include "LoopbackPort.h"
#include "WaitForEvents.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

TEST(AlarmTarget, TakesHostAndPortAndRefusesAnythingElse)
{
    struct Case {
        const char* text;
        const char* host; // nullptr: refused
        const char* port;
    };
    const Case cases[] = {
        {"127.0.0.1:8001", "127.0.0.1", "8001"},
        {"localhost:1", "localhost", "1"},
        {"[::1]:65535", "::1", "65535"},
        {"127.0.0.1", nullptr, nullptr},
        {":8001", nullptr, nullptr},
        {"127.0.0.1:", nullptr, nullptr},
        {"127.0.0.1:0", nullptr, nullptr},
        {"127.0.0.1:65536", nullptr, nullptr},
        {"127.0.0.1:99999999999", nullptr, nullptr},
        {"127.0.0.1:80a", nullptr, nullptr},
        {"127.0.0.1: 8001", nullptr, nullptr},
        {"::1:8001", nullptr, nullptr},
        {"[]:8001", nullptr, nullptr},
        {"[[::1]]:8001", nullptr, nullptr},
        {"a]b:8001", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        if (c.host) {
            const AlarmTarget target = AlarmTarget::parse(c.text);
            EXPECT_EQ(target.host, c.host);
            EXPECT_EQ(target.port, c.port);
        } else {
            const std::string failure = failureOf([&] { AlarmTarget::parse(c.text); });
            EXPECT_NE(failure.find(std::string("MotionAlarmTo \"") + c.text + "\" is no HOST:PORT"), std::string::npos)
                << failure;
        }
    }
}

class AlarmLineToJobsim : public testing::Test {
protected:
    QTemporaryDir dir;
    QString log = dir.filePath("jobsim.log");
    JobsimProcess jobsim{{"--log", log.toStdString(), "--alarm-port", "0"}};
    AlarmTarget target{"127.0.0.1", std::to_string(jobsim.alarmPort())};
};

// jobsim's log escapes bytes as C does; a location goes in as it is, its
// UTF-8 bytes unchanged (the locale's encoding here).
TEST_F(AlarmLineToJobsim, EachLineArrivesOnItsOwnConnectionAsPindrelSendsIt)
{
    struct Case {
        const char* location;
        const char* logged;
    };
    const Case cases[] = {
        {"Gate 1", "Gate 1"},
        {"\xE5\xA4\xA7\xE9\x96\x80 1", "\xE5\xA4\xA7\xE9\x96\x80 1"},
        {"%s#AD:0:x", "%s#AD:0:x"},
        {"back\\slash", "back\\\\slash"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.location);
        const std::size_t before = alarmsLogged(log).size();
        EXPECT_EQ(alarmLine(c.location), std::string("CH:") + c.location + "#AD:1");
        sendAlarmLine(target, alarmLineBytes(c.location), 5s, nullptr);
        ASSERT_TRUE(waitUntil([&] { return alarmsLogged(log).size() > before; }));
        const QJsonObject logged = alarmsLogged(log).back();
        EXPECT_EQ(logged["alarm"].toString().toStdString(), std::string("CH:") + c.logged + "#AD:1");
        EXPECT_EQ(logged["location"].toString().toStdString(), c.logged);
        EXPECT_EQ(logged["value"].toString(), "1");
    }
}

TEST(AlarmLine, EachWayALineDoesNotGetThereIsNamedWithItsTarget)
{
    const RefusingPort refusing;
    const FullPort full;
    HttpCancel stop;
    HttpCancel stopped;
    stopped.cancel();
    struct Case {
        const char* name;
        AlarmTarget target;
        HttpCancel* stop;
        const char* cause;
    };
    const std::string refusingPort = std::to_string(refusing.port());
    const std::string fullPort = std::to_string(full.port());
    const Case cases[] = {
        {"refused", {"127.0.0.1", refusingPort}, &stop, "refused"},
        {"never answered", {"127.0.0.1", fullPort}, &stop, "no connection within 1 s"},
        {"given up", {"127.0.0.1", fullPort}, &stopped, "given up"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto started = Clock::now();
        const std::string failure = failureOf([&] { sendAlarmLine(c.target, alarmLineBytes("Gate"), 1s, c.stop); });
        EXPECT_LT(Clock::now() - started, 3s);
        EXPECT_NE(failure.find("The alarm line to " + c.target.host + ":" + c.target.port + " was not sent: "),
                  std::string::npos)
            << failure;
        EXPECT_NE(failure.find(c.cause), std::string::npos) << failure;
    }
}

// The sender's thread sends in turn and tells each outcome; as the player
// goes, a line under way to a listener that does not answer is given up at
// once, and nothing more is told.
TEST_F(AlarmLineToJobsim, TheSenderTellsEachOutcomeAndGoesWithoutWaitingOnTheListener)
{
    std::mutex guard;
    std::vector<std::pair<std::string, std::string>> told;
    const auto record = [&](const std::string& line, const std::string& failure) {
        const std::lock_guard lock(guard);
        told.emplace_back(line, failure);
    };
    const auto runThere = [](std::function<void()> function) { function(); };
    const auto toldCount = [&] {
        const std::lock_guard lock(guard);
        return told.size();
    };
    {
        AlarmLineSender sender("127.0.0.1:" + std::to_string(jobsim.alarmPort()), runThere, record);
        sender.send("Gate 1");
        sender.send("Yard");
        ASSERT_TRUE(waitUntil([&] { return toldCount() == 2; }));
    }
    EXPECT_EQ(told[0], (std::pair<std::string, std::string>("CH:Gate 1#AD:1", "")));
    EXPECT_EQ(told[1], (std::pair<std::string, std::string>("CH:Yard#AD:1", "")));
    // jobsim serves each connection on a thread of its own: its log may
    // hold them in either order.
    ASSERT_TRUE(waitUntil([&] { return alarmsLogged(log).size() == 2; }));
    std::set<QString> arrived;
    for (const QJsonObject& alarm : alarmsLogged(log))
        arrived.insert(alarm["location"].toString());
    EXPECT_EQ(arrived, (std::set<QString>{"Gate 1", "Yard"}));

    const FullPort full;
    auto sender = std::make_unique<AlarmLineSender>("127.0.0.1:" + std::to_string(full.port()), runThere, record);
    sender->send("Dock");
    ASSERT_TRUE(waitUntil([&] { return hasConnectionTo(full.port(), TcpState::SynSent); }, 5s)) << "the line never got under way";
    const auto started = Clock::now();
    sender.reset();
    EXPECT_LT(Clock::now() - started, 500ms);
    EXPECT_EQ(toldCount(), 2u) << "told after the sender went";
}

} // namespace

namespace {

// A camera whose motion toggles: its lines go once a second at most, the
// others coalesced; with the listener not taking them, at most the queue's
// bound waits and the rest is dropped and counted.
TEST(AlarmLine, TheSenderCoalescesALocationsLinesAndBoundsItsQueue)
{
    const auto runThere = [](std::function<void()> function) { function(); };
    const auto ignore = [](const std::string&, const std::string&) {};
    using Taken = AlarmLineSender::Taken;
    {
        const FullPort full;
        AlarmLineSender sender("127.0.0.1:" + std::to_string(full.port()), runThere, ignore);
        EXPECT_EQ(sender.send("Gate"), Taken::Queued);
        EXPECT_EQ(sender.send("Gate"), Taken::Deferred) << "within the second: one line once it has passed";
        for (int i = 0; i < 1000; ++i)
            ASSERT_EQ(sender.send("Gate"), Taken::Coalesced) << i;
        EXPECT_EQ(sender.unsent().coalesced, 1000u);
        // Other locations each go once; past the bound they are dropped. The
        // first may be under way already, so the deferred one and one more
        // than the bound are taken at most.
        int queued = 0, dropped = 0;
        for (int i = 0; i < 200; ++i)
            (sender.send("Dock " + std::to_string(i)) == Taken::Queued ? queued : dropped)++;
        EXPECT_GE(queued, static_cast<int>(AlarmLineSender::MostWaiting) - 2);
        EXPECT_LE(queued, static_cast<int>(AlarmLineSender::MostWaiting) - 1);
        EXPECT_EQ(sender.unsent().dropped, static_cast<std::uint64_t>(dropped));
    }
}

} // namespace

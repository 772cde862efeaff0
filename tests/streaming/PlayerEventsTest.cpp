// The streaming player's events against camsim on loopback, for real: the
// PullPoint subscription made as a camera is added, motion (scheduled and
// triggered) on the status line and in the trace with the camera's time,
// the alarm line of each start at jobsim's alarm listener, the subscription
// renewed, made again once lost, and ended with the camera. The cameras
// stream small pictures nobody decodes (Playing stays off).
#include "AlarmLogs.h"
#include "CamsimCamera.h"
#include "CamsimProcess.h"
#include "JobsimProcess.h"
#include "LoopbackPort.h"
#include "OnvifRequest.h"
#include "PlayerBinding.h"
#include "StreamingPlayer.h"
#include "TimeText.h"
#include "Trace.h"
#include "WaitForEvents.h"

#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <set>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

const std::string NodeKey = "A3!B1!C1!D1";

class PlayerEvents : public testing::Test {
protected:
    explicit PlayerEvents(std::vector<std::string> camsimOptions = {},
                          const std::function<void(StreamingSettings&)>& tune = {})
        : camsim(1, withLog(std::move(camsimOptions)))
    {
        settings.trace = &trace;
        settings.motionAlarmTo = "127.0.0.1:" + std::to_string(jobsim.alarmPort());
        if (tune)
            tune(settings);
        makePlayer();
    }

    std::vector<std::string> withLog(std::vector<std::string> options) const
    {
        options.insert(options.begin(), {"--log", camsimLog.toStdString(), "--stream", "160x120@5"});
        return options;
    }

    void makePlayer()
    {
        player = std::make_unique<StreamingPlayer>(settings);
        binding = std::make_unique<PlayerBinding>(*player);
    }

    void add()
    {
        AddCameraArgs camera = camsimCamera(camsim.onvifPort());
        camera.nodeKey = NodeKey;
        binding->addCamera(camera);
    }

    std::string status() const { return player->statusLine().toStdString(); }
    bool moving() const { return player->statusLine().contains(" · motion"); }

    std::vector<std::shared_ptr<const TraceEntry>> events(const std::string& what = {}) const
    {
        std::vector<std::shared_ptr<const TraceEntry>> found;
        for (const auto& entry : trace.entries())
            if (entry->kind == TraceEntry::Kind::Event && (what.empty() || entry->what == what))
                found.push_back(entry);
        return found;
    }

    static std::string field(const TraceEntry& entry, const std::string& name)
    {
        for (const auto& [key, value] : entry.fields)
            if (key == name)
                return value;
        return {};
    }

    // camsim's log lines of its subscriptions, oldest first.
    std::vector<QJsonObject> subscriptions() const { return loggedObjects(camsimLog.toStdString(), "subscription"); }
    int subscriptionChanges(int id, const char* change) const
    {
        int count = 0;
        for (const QJsonObject& line : subscriptions())
            count += line["subscription"].toInt() == id && line["change"].toString() == change;
        return count;
    }
    // The subscription camsim made last; 0 before any.
    int lastSubscription() const
    {
        int id = 0;
        for (const QJsonObject& line : subscriptions())
            if (line["change"].toString() == "created")
                id = line["subscription"].toInt();
        return id;
    }

    void triggerMotion(int seconds)
    {
        HttpCall motion;
        motion.path = "/camsim/motion?seconds=" + std::to_string(seconds);
        ASSERT_EQ(withDigest(camsim.onvifPort(), motion).status, 200);
    }

    // Counts the motions the status line shows, as they start and end, for
    // as long as it lives (the player, which outlives it, still changes).
    struct MotionCount {
        int starts = 0;
        int ends = 0;
        bool moving = false;
        QMetaObject::Connection watching;
        ~MotionCount() { QObject::disconnect(watching); }
    };
    void countMotions(MotionCount& count)
    {
        count.watching = QObject::connect(player.get(), &StreamingPlayer::statusChanged, player.get(), [this, &count] {
            const bool now = moving();
            count.starts += now && !count.moving;
            count.ends += !now && count.moving;
            count.moving = now;
        });
    }

    QTemporaryDir dir;
    QString camsimLog = dir.filePath("camsim.log");
    QString jobsimLog = dir.filePath("jobsim.log");
    JobsimProcess jobsim{{"--log", jobsimLog.toStdString(), "--alarm-port", "0"}};
    CamsimProcess camsim;
    Trace trace;
    StreamingSettings settings;
    std::unique_ptr<StreamingPlayer> player;
    std::unique_ptr<PlayerBinding> binding;
};

// camsim's scene moves for a second every two (its shortest schedule: the
// test waits out two of them on camsim's own time); its clock runs an hour
// ahead, so the trace shows the camera's time, not the console's.
class ScheduledMotion : public PlayerEvents {
protected:
    ScheduledMotion() : PlayerEvents({"--motion", "2:1", "--clock-skew", "3600"}) {}
};

TEST_F(ScheduledMotion, EachMotionShowsWhileItLastsAndSendsOneAlarmLineWithTheDevicesLocation)
{
    player->setAlarmLocation([](const std::string& nodeKey) {
        return nodeKey == NodeKey ? "\xE5\xA4\xA7\xE9\x96\x80 1" : "not this one";
    });
    MotionCount count;
    countMotions(count);
    add();
    ASSERT_TRUE(waitUntil([&] { return count.ends >= 2; })) << status();
    binding->removeCameras();
    EXPECT_FALSE(moving()) << status();

    const auto starts = [&] {
        std::vector<std::shared_ptr<const TraceEntry>> found;
        for (const auto& entry : events())
            if (entry->outcome.ends_with("(motion starts)"))
                found.push_back(entry);
        return found;
    }();
    ASSERT_EQ(starts.size(), static_cast<std::size_t>(count.starts));
    for (const auto& start : starts) {
        const auto cameraTime = onvif::readXmlDateTime(field(*start, "cameraTime"));
        ASSERT_TRUE(cameraTime) << field(*start, "cameraTime");
        const auto ahead = *cameraTime - std::chrono::system_clock::now();
        EXPECT_GT(ahead, 3600s - 60s);
        EXPECT_LT(ahead, 3600s + 60s);
    }

    ASSERT_TRUE(waitUntil([&] { return alarmsLogged(jobsimLog).size() >= starts.size(); }))
        << alarmsLogged(jobsimLog).size();
    const auto alarms = alarmsLogged(jobsimLog);
    EXPECT_EQ(alarms.size(), starts.size()) << "one alarm line per start, whatever topics tell it";
    for (const QJsonObject& alarm : alarms)
        EXPECT_EQ(alarm["alarm"].toString().toStdString(), "CH:\xE5\xA4\xA7\xE9\x96\x80 1#AD:1");
    EXPECT_EQ(events("alarm line").size(), starts.size());
}

class TriggeredMotion : public PlayerEvents {};

// Both of camsim's topics tell the motion, start and end; the alarm line
// names the node key where the window gives no location.
TEST_F(TriggeredMotion, AMotionStartedOnTheCameraShowsAndItsAlarmLineNamesTheNodeKey)
{
    MotionCount count;
    countMotions(count);
    add();
    ASSERT_TRUE(waitUntil([&] { return !events("events subscribed").empty(); })) << status();
    EXPECT_FALSE(moving());
    triggerMotion(1);
    ASSERT_TRUE(waitUntil([&] { return count.ends == 1; })) << status();
    EXPECT_EQ(count.starts, 1);

    std::set<std::pair<std::string, std::string>> told;
    for (const auto& entry : events())
        if (field(*entry, "operation") == "Changed")
            told.emplace(entry->what, entry->outcome);
    const std::set<std::pair<std::string, std::string>> expected{
        {"VideoSource/MotionAlarm", "motion (motion starts)"},
        {"VideoSource/MotionAlarm", "no motion"},
        {"RuleEngine/CellMotionDetector/Motion", "motion"},
        {"RuleEngine/CellMotionDetector/Motion", "no motion (motion ends)"},
    };
    EXPECT_EQ(told, expected);

    ASSERT_TRUE(waitUntil([&] { return !alarmsLogged(jobsimLog).empty(); }));
    EXPECT_EQ(alarmsLogged(jobsimLog).front()["location"].toString().toStdString(), NodeKey);
}

// A listener that refuses, or a setting that names none: the failure shows
// in the status line and the trace, never in a box, and the events go on.
TEST_F(TriggeredMotion, AnAlarmLineThatCannotGoIsNotedAndTheEventsGoOn)
{
    const RefusingPort refusing;
    struct Case {
        std::string target;
        const char* noted;
    };
    for (const Case& c : {Case{"127.0.0.1:" + std::to_string(refusing.port()), "refused"},
                          Case{"127.0.0.1", "is no HOST:PORT"}}) {
        SCOPED_TRACE(c.target);
        settings.motionAlarmTo = c.target;
        makePlayer();
        const std::size_t subscribed = events("events subscribed").size();
        const std::size_t sent = events("alarm line").size();
        add();
        ASSERT_TRUE(waitUntil([&] { return events("events subscribed").size() > subscribed; }));
        triggerMotion(1);
        ASSERT_TRUE(waitUntil([&] { return player->statusLine().contains(c.noted); })) << status();
        const auto alarms = events("alarm line");
        ASSERT_EQ(alarms.size(), sent + 1);
        EXPECT_NE(alarms.back()->outcome.find(c.noted), std::string::npos) << alarms.back()->outcome;
        EXPECT_EQ(field(*alarms.back(), "line"), "CH:" + NodeKey + "#AD:1");
        ASSERT_TRUE(waitUntil([&] { return !moving(); })) << status();
        triggerMotion(1);
        EXPECT_TRUE(waitUntil([&] { return events("alarm line").size() == sent + 2; })) << "the events stopped";
        player.reset();
    }
}

// Subscriptions that end after two seconds unless renewed: the player
// renews each before its end, and unsubscribes as the camera goes, also
// when the window closes; the window waits at most a second.
class ShortSubscriptions : public PlayerEvents {
protected:
    ShortSubscriptions() : PlayerEvents({}, [](StreamingSettings& s) { s.eventTermination = 2s; }) {}
};

TEST_F(ShortSubscriptions, EachIsRenewedBeforeItEndsAndUnsubscribedAsTheCameraGoes)
{
    struct Case {
        const char* name;
        std::function<void()> removal;
    };
    const Case cases[] = {
        {"RemoveCameras", [&] { binding->removeCameras(); }},
        {"the window closing", [&] { binding.reset(), player.reset(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!player)
            makePlayer();
        const int before = lastSubscription();
        add();
        ASSERT_TRUE(waitUntil([&] { return lastSubscription() > before; }));
        const int id = lastSubscription();
        const std::size_t renewed = events("events renewed").size();
        ASSERT_TRUE(waitUntil([&] {
            return subscriptionChanges(id, "renewed") >= 3 && events("events renewed").size() >= renewed + 3;
        }, 15s));
        EXPECT_EQ(subscriptionChanges(id, "ended"), 0) << "it reached its termination time";
        EXPECT_EQ(lastSubscription(), id) << "made again instead of renewed";
        const auto started = Clock::now();
        c.removal();
        EXPECT_LT(Clock::now() - started, 1500ms);
        EXPECT_TRUE(waitUntil([&] { return subscriptionChanges(id, "unsubscribed") == 1; }, 5s));
    }
}

// The subscription ended on the camera (here by the test): the player says
// so in the trace and subscribes again after a second, and motion comes
// through the new one.
TEST_F(TriggeredMotion, ALostSubscriptionIsMadeAgain)
{
    add();
    ASSERT_TRUE(waitUntil([&] { return lastSubscription() > 0; }));
    const int first = lastSubscription();
    std::string address;
    for (const QJsonObject& line : subscriptions())
        if (line["subscription"].toInt() == first)
            address = line["address"].toString().toStdString();
    ASSERT_EQ(onvifCall(camsim.onvifPort(), address, "<wsnt:Unsubscribe/>").status, 200);
    ASSERT_TRUE(waitUntil([&] { return lastSubscription() > first; })) << status();
    const auto lost = events("events lost");
    ASSERT_EQ(lost.size(), 1u);
    EXPECT_NE(lost[0]->outcome.find("subscribing again in 1 s"), std::string::npos) << lost[0]->outcome;
    ASSERT_TRUE(waitUntil([&] { return events("events subscribed").size() == 2; }));
    triggerMotion(1);
    EXPECT_TRUE(waitUntil([&] { return !alarmsLogged(jobsimLog).empty(); })) << status();
}

} // namespace

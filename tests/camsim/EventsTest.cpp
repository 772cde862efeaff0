// camsim's events: pull-point subscriptions told of the scene's motion, the
// long poll that returns as soon as a motion starts, the subscription's life
// (renewed, unsubscribed, ended at its termination time), the log; and the
// HTTP side, which serves other requests while connections idle and a pull
// waits.
#include "CamsimProcess.h"
#include "LogLines.h"
#include "LoopbackPort.h"
#include "OnvifRequest.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <thread>

namespace {

using namespace std::chrono_literals;

// One message of a pull, as a recorder reads it.
struct Notice {
    // Fields compare as a whole through the defaulted operator==, so a test can match a full list
    // of notices, order included, in one EXPECT_EQ.
    std::string topic;
    std::string operation; // Initialized, Changed
    std::string item;      // State, IsMotion
    std::string value;
    std::string source;    // the first Source item's value
    bool operator==(const Notice&) const = default;
};

// Steps through sibling elements that share the first match's name, so a reply without any gives
// an empty list. Fields are found by position: the topic must be the first child of a
// notification, and the source must come first and the data second inside the inner message.
// pugixml turns a missing node or attribute into an empty string, so a changed layout shows up as
// empty fields and not as a crash.
std::vector<Notice> notices(const SoapReply& reply)
{
    std::vector<Notice> found;
    for (pugi::xml_node node = reply.find("NotificationMessage"); node; node = node.next_sibling(node.name())) {
        pugi::xml_node message;
        // The wrapper is matched by the end of its name, whatever its prefix; its first child is
        // the message that carries PropertyOperation.
        for (const pugi::xml_node& child : node.children())
            if (std::string(child.name()).ends_with("Message"))
                message = child.first_child();
        const pugi::xml_node data = message.first_child().next_sibling().first_child();
        found.push_back({node.first_child().child_value(), message.attribute("PropertyOperation").value(),
                         data.attribute("Name").value(), data.attribute("Value").value(),
                         message.first_child().first_child().attribute("Value").value()});
    }
    return found;
}

// Holds one single-camera camsim and its log file per test. camsim is null until start() is
// called, so a test calls that before any of the helpers that talk to it.
class CamsimEvents : public testing::Test {
protected:
    void start(const std::vector<std::string>& options = {})
    {
        std::vector<std::string> all{"--log", log};
        all.insert(all.end(), options.begin(), options.end());
        camsim = std::make_unique<CamsimProcess>(1, all);
    }
    void TearDown() override
    {
        // The process object goes before the file it was told to log to. Log checks therefore
        // belong in the test body, as nothing is left to read after this.
        camsim.reset();
        std::filesystem::remove(log);
    }

    SoapReply call(const std::string& path, const std::string& operation)
    {
        return onvifCall(camsim->onvifPort(), path, operation);
    }
    // A new subscription's path; its Initialized messages already taken.
    std::string subscribe(const std::string& termination = "PT60S", const std::string& filter = "")
    {
        // This only creates the subscription. Its first messages stay queued for the caller's
        // first pull, which is why tests that wait for motion pull once and drop the result.
        const SoapReply reply = call(EventService, "<tev:CreatePullPointSubscription>" + filter
                                                       + "<tev:InitialTerminationTime>" + termination
                                                       + "</tev:InitialTerminationTime></tev:CreatePullPointSubscription>");
        const std::string address = reply.text("Address");
        EXPECT_FALSE(address.empty()) << reply.body;
        return address.substr(address.find("/onvif/"));
    }
    SoapReply pull(const std::string& subscription, const std::string& timeout = "PT1S", int limit = 10)
    {
        // The timeout is an XML duration: PT0S takes what is queued without waiting, PT0.5S waits
        // up to half a second.
        return call(subscription, "<tev:PullMessages><tev:Timeout>" + timeout + "</tev:Timeout><tev:MessageLimit>"
                                      + std::to_string(limit) + "</tev:MessageLimit></tev:PullMessages>");
    }
    SoapReply triggerMotion(int seconds = 2)
    {
        // The trigger is a plain HTTP call with a digest login, not SOAP; the seconds say how long
        // the motion lasts.
        HttpCall motion;
        motion.path = "/camsim/motion?seconds=" + std::to_string(seconds);
        motion.contentType = "text/plain";
        return withDigest(camsim->onvifPort(), motion);
    }
    // Reads the log anew on each call, so tests can poll it while camsim runs. Inside the fixture
    // this name hides the free logLines() from LogLines.h.
    std::vector<std::string> logLines(const std::string& containing) const { return logLinesWith(log, {containing}); }

    // The process id keeps test processes that run side by side out of each other's logs. Tests in
    // one process share the name, which works because TearDown() removes the file each time.
    const std::string log =
        (std::filesystem::temp_directory_path() / ("camsim-events-" + std::to_string(getpid()) + ".log")).string();
    std::unique_ptr<CamsimProcess> camsim;
};

// The state of each topic while nothing moves, as a new subscription first hears it. Tests also
// take the topic names from here for the Changed notices.
const Notice AlarmOff{"tns1:VideoSource/MotionAlarm", "Initialized", "State", "false", "video_source"};
const Notice CellOff{"tns1:RuleEngine/CellMotionDetector/Motion", "Initialized", "IsMotion", "false",
                     "video_source_config"};

TEST_F(CamsimEvents, SubscriptionStartsWithEachTopicsStateAndFilters)
{
    start();
    const std::string all = subscribe();
    EXPECT_EQ(notices(pull(all)), (std::vector<Notice>{AlarmOff, CellOff}));
    EXPECT_TRUE(notices(pull(all, "PT0S")).empty()) << "each message is handed over once";

    // An exact topic lets through that topic alone; the "//." form further down takes in what lies
    // beneath RuleEngine, here the cell motion topic.
    const std::string alarmOnly = subscribe(
        "PT60S", "<tev:Filter><wsnt:TopicExpression Dialect=\"http://www.onvif.org/ver10/tev/topicExpression/"
                 "ConcreteSet\">tns1:VideoSource/MotionAlarm</wsnt:TopicExpression></tev:Filter>");
    EXPECT_EQ(notices(pull(alarmOnly)), (std::vector<Notice>{AlarmOff}));
    const std::string ruleEngine = subscribe(
        "PT60S", "<tev:Filter><wsnt:TopicExpression Dialect=\"http://www.onvif.org/ver10/tev/topicExpression/"
                 "ConcreteSet\">tns1:RuleEngine//.</wsnt:TopicExpression></tev:Filter>");
    EXPECT_EQ(notices(pull(ruleEngine)), (std::vector<Notice>{CellOff}));

    // SetSynchronizationPoint hands the state over again.
    EXPECT_EQ(call(alarmOnly, "<tev:SetSynchronizationPoint/>").status, 200);
    // The pull before had already emptied this subscription, so the notice can only come from the
    // synchronization point. It is Initialized again, and the filter still keeps the other topic
    // out.
    EXPECT_EQ(notices(pull(alarmOnly)), (std::vector<Notice>{AlarmOff}));
}

// A pull waits for motion and returns as soon as one starts; the end of the
// motion follows. With nothing happening it returns empty at its timeout.
TEST_F(CamsimEvents, PullReturnsWhenMotionStartsAndTimesOutEmpty)
{
    start();
    const std::string subscription = subscribe();
    // Takes the two Initialized messages; otherwise the next pull would return them at once
    // instead of timing out.
    pull(subscription);
    const auto empty = pull(subscription, "PT0.5S");
    EXPECT_EQ(empty.status, 200);
    EXPECT_TRUE(notices(empty).empty()) << empty.body;
    EXPECT_FALSE(empty.text("CurrentTime").empty());

    // A future from std::async blocks in its destructor until the call is done, so a failed ASSERT
    // below may hold the test until this pull returns, up to its 60 seconds.
    auto waiting = std::async(std::launch::async, [&] { return pull(subscription, "PT60S"); });
    // The pull must be waiting before the motion starts, or it would simply
    // find the message queued: the log tells when it has been taken.
    for (auto deadline = std::chrono::steady_clock::now() + 20s;
         logLines("\"PullMessages\"").size() < 3 && std::chrono::steady_clock::now() < deadline;)
        std::this_thread::sleep_for(10ms);
    ASSERT_EQ(waiting.wait_for(0s), std::future_status::timeout) << "the pull returned before any motion";
    ASSERT_EQ(triggerMotion(1).status, 200);
    // The 30 seconds allowed here are well under the pull's own 60, so being ready in time means
    // that the motion ended the wait and not the timeout.
    ASSERT_EQ(waiting.wait_for(30s), std::future_status::ready) << "the pull waited on past the motion";
    const auto started = notices(waiting.get());
    ASSERT_EQ(started.size(), 2u);
    EXPECT_EQ(started[0], (Notice{AlarmOff.topic, "Changed", "State", "true", "video_source"}));
    EXPECT_EQ(started[1], (Notice{CellOff.topic, "Changed", "IsMotion", "true", "video_source_config"}));

    // Both topics report the end of the one-second motion. A limit of 1 hands over the first and
    // leaves the second queued, which the PT0S pull then finds without waiting.
    const auto ended = notices(pull(subscription, "PT30S", 1));
    ASSERT_EQ(ended.size(), 1u) << "MessageLimit 1";
    EXPECT_EQ(ended[0].value, "false");
    EXPECT_EQ(notices(pull(subscription, "PT0S")).size(), 1u) << "the other topic's end, kept for the next pull";
    // One motion gives one start line and one end line, though two topics were notified.
    EXPECT_EQ(logLines("\"motion\":\"start\"").size(), 1u);
    EXPECT_EQ(logLines("\"motion\":\"end\"").size(), 1u);
}

// --motion: motions come on their own, every EVERY seconds for LASTS.
TEST_F(CamsimEvents, ScheduledMotionComesAndGoes)
{
    start({"--motion", "2:1"});
    const std::string subscription = subscribe();
    pull(subscription);
    std::vector<std::string> states;
    // One pull may bring notices of both topics, so only the alarm's State is collected; counting
    // IsMotion as well would put equal values side by side.
    for (auto deadline = std::chrono::steady_clock::now() + 30s;
         states.size() < 3 && std::chrono::steady_clock::now() < deadline;)
        for (const Notice& notice : notices(pull(subscription, "PT10S")))
            if (notice.item == "State")
                states.push_back(notice.value);
    // Starts and ends in turn, whichever the subscription saw first.
    ASSERT_EQ(states.size(), 3u);
    // Either true, false, true or false, true, false passes, since the first pull may fall at any
    // point of the schedule.
    EXPECT_NE(states[0], states[1]);
    EXPECT_NE(states[1], states[2]);
}

TEST_F(CamsimEvents, RenewExtendsAndUnsubscribeEnds)
{
    start();
    const std::string subscription = subscribe("PT10S");
    const std::string before = pull(subscription).text("TerminationTime");
    const SoapReply renewed = call(subscription, "<wsnt:Renew><wsnt:TerminationTime>PT120S</wsnt:TerminationTime>"
                                                 "</wsnt:Renew>");
    ASSERT_EQ(renewed.status, 200) << renewed.body;
    // Times are compared as text, which works while both have the same fixed timestamp format. The
    // old one is 10 seconds after creation, the new one 120 seconds after the renewal.
    EXPECT_GT(renewed.text("TerminationTime"), before);
    // A pull reports the termination time without moving it, so it must equal the renewed one
    // exactly.
    EXPECT_EQ(pull(subscription, "PT0S").text("TerminationTime"), renewed.text("TerminationTime"));
    // A renewal of no length is refused and leaves the subscription alive, as the Unsubscribe
    // after it still succeeds.
    EXPECT_EQ(call(subscription, "<wsnt:Renew><wsnt:TerminationTime>PT0S</wsnt:TerminationTime></wsnt:Renew>")
                  .faultSubcode(),
              "wsrf-rw:UnacceptableTerminationTimeFault");

    EXPECT_EQ(call(subscription, "<wsnt:Unsubscribe/>").status, 200);
    EXPECT_EQ(pull(subscription).faultSubcode(), "ter:ResourceUnknown");
    EXPECT_EQ(call(subscription, "<wsnt:Unsubscribe/>").faultSubcode(), "ter:ResourceUnknown");
    // Exactly one line each: neither the refused Renew nor the second Unsubscribe is logged as a
    // change.
    for (const char* change : {"created", "renewed", "unsubscribed"})
        EXPECT_EQ(logLines(std::string("\"change\":\"") + change + "\"").size(), 1u) << change;
}

// At its termination time a subscription ends, and a pull waiting on it is
// answered.
TEST_F(CamsimEvents, TerminationTimeEndsTheSubscription)
{
    start();
    const std::string subscription = subscribe("PT2S");
    pull(subscription);
    // The pull asks for 30 seconds on a subscription that lives 2, and gets a normal empty reply,
    // not a fault.
    const SoapReply waited = pull(subscription, "PT30S");
    EXPECT_EQ(waited.status, 200);
    EXPECT_TRUE(notices(waited).empty());
    SoapReply after;
    // The waiting pull may be answered shortly before the subscription is gone, so this asks again
    // every 50 ms until a pull is refused.
    for (auto deadline = std::chrono::steady_clock::now() + 20s; std::chrono::steady_clock::now() < deadline;) {
        after = pull(subscription, "PT0S");
        if (after.status != 200)
            break;
        std::this_thread::sleep_for(50ms);
    }
    EXPECT_EQ(after.faultSubcode(), "ter:ResourceUnknown");
    EXPECT_EQ(logLines("\"change\":\"ended\"").size(), 1u);
}

// Connected and silent: a client that keeps its connection open between requests.
int idleConnection(int port)
{
    // The caller owns the descriptor and must close it. Nothing is sent on it, so the server is
    // left waiting for a request.
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    return fd;
}

// Four idle keep-alive connections and a waiting pull hold nothing up: a
// request that comes after them is answered while the pull still waits.
TEST_F(CamsimEvents, IdleConnectionsAndAWaitingPullHoldNothingUp)
{
    start();
    std::vector<int> idle;
    for (int i = 0; i < 4; ++i)
        idle.push_back(idleConnection(camsim->onvifPort()));
    const std::string subscription = subscribe();
    pull(subscription);
    // Atomic because the thread of the pull sets it while the test thread reads it.
    std::atomic<bool> pullReturned = false;
    auto waiting = std::async(std::launch::async, [&] {
        SoapReply reply = pull(subscription, "PT60S");
        pullReturned = true;
        return reply;
    });
    // Two lines are awaited: the pull that took the first messages and the one now waiting.
    for (auto deadline = std::chrono::steady_clock::now() + 20s;
         logLines("\"PullMessages\"").size() < 2 && std::chrono::steady_clock::now() < deadline;)
        std::this_thread::sleep_for(10ms);

    const SoapReply clock = call(DeviceService, "<tds:GetSystemDateAndTime/>");
    EXPECT_EQ(clock.status, 200);
    const SoapReply profiles = call(MediaService, "<trt:GetProfiles/>");
    EXPECT_EQ(profiles.status, 200);
    EXPECT_FALSE(pullReturned) << "the pull returned before anything happened";

    // The motion releases the pull, which shows that it was still being served after the other
    // requests.
    ASSERT_EQ(triggerMotion(1).status, 200);
    ASSERT_EQ(waiting.wait_for(30s), std::future_status::ready);
    EXPECT_EQ(notices(waiting.get()).size(), 2u);
    for (const int fd : idle)
        close(fd);
}

TEST_F(CamsimEvents, MotionTriggerNeedsTheLogin)
{
    start();
    HttpCall motion;
    motion.path = "/camsim/motion";
    motion.contentType = "text/plain";
    EXPECT_EQ(httpCall(camsim->onvifPort(), motion).status, 401);
    DigestAnswer wrong;
    wrong.password = "wrong";
    EXPECT_EQ(withDigest(camsim->onvifPort(), motion, wrong).status, 401);
    // With the right login a length of 0 seconds is a bad request, 400, where the calls above
    // stopped at 401.
    motion.path = "/camsim/motion?seconds=0";
    EXPECT_EQ(withDigest(camsim->onvifPort(), motion).status, 400);
    // None of the three refused calls may have started a motion, so the log has no such entry at
    // all.
    EXPECT_TRUE(logLines("\"motion\"").empty());
}

} // namespace

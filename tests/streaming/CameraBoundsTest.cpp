// What a hostile camera (a small server of the test's own on loopback) can
// make the console take: an answer past the client's limit is refused as it
// comes, the console's peak memory barely moving, and the refusal named on
// the status line and in the trace; the events thread renews and pulls no
// more often than its floors and takes no more messages a pull than it
// asked, however the camera answers.
#include "CameraEvents.h"
#include "LoopCamera.h"
#include "OnvifAnswer.h"
#include "PlayerBinding.h"
#include "StreamingPlayer.h"
#include "Trace.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <atomic>
#include <chrono>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Content-Length is counted from the body in bytes, so the client can tell where an answer ends
// whether it holds no messages or 5,000.
std::string httpOk(const std::string& body)
{
    return "HTTP/1.1 200 OK\r\nContent-Type: application/soap+xml; charset=utf-8\r\nContent-Length: "
        + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

// Binds the prefixes that the fragments of times(), motionMessages() and eventCamera() use without
// declaring them; a fragment with a new prefix needs its namespace added here, or the answer no
// longer parses as namespaced XML.
std::string envelope(const std::string& body)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><env:Envelope xmlns:env=\"http://www.w3.org/2003/05/"
           "soap-envelope\" xmlns:tev=\"http://www.onvif.org/ver10/events/wsdl\" xmlns:wsnt=\"http://"
           "docs.oasis-open.org/wsn/b-2\" xmlns:wsa=\"http://www.w3.org/2005/08/addressing\" xmlns:tt=\"http://"
           "www.onvif.org/ver10/schema\" xmlns:tns1=\"http://www.onvif.org/ver10/topics\"><env:Body>"
        + body + "</env:Body></env:Envelope>";
}

// The times of a subscription or renewal: terminating `span` after now.
std::string times(const char* span)
{
    return "<wsnt:CurrentTime>2026-03-01T12:00:00Z</wsnt:CurrentTime><wsnt:TerminationTime>" + std::string(span)
        + "</wsnt:TerminationTime>";
}

// Each message has a source of its own and the state alternates, beginning with true: a count of 3
// gives vs0 true, vs1 false, vs2 true. A count of 0 gives an empty string, which makes the pull's
// answer an empty one.
std::string motionMessages(int count)
{
    std::string messages;
    for (int i = 0; i < count; ++i)
        messages += "<wsnt:NotificationMessage><wsnt:Topic Dialect=\"http://www.onvif.org/ver10/tev/"
                    "topicExpression/ConcreteSet\">tns1:VideoSource/MotionAlarm</wsnt:Topic><wsnt:Message>"
                    "<tt:Message UtcTime=\"2026-03-01T12:00:01Z\" PropertyOperation=\"Changed\"><tt:Source>"
                    "<tt:SimpleItem Name=\"Source\" Value=\"vs"
            + std::to_string(i) + "\"/></tt:Source><tt:Data><tt:SimpleItem Name=\"State\" Value=\""
            + (i % 2 ? "false" : "true") + "\"/></tt:Data></tt:Message></wsnt:Message></wsnt:NotificationMessage>";
    return messages;
}

// A camera's events as the case says: the termination it gives and what each
// pull brings, at once.
LoopCamera::Answer eventCamera(const char* termination, int messagesAPull)
{
    // Built once and copied into the answering function, so a large pull costs no formatting time
    // when it is asked for. Its termination is always 60 s after its current time; the case's own
    // termination reaches the client only through the subscription and renewal answers.
    const std::string pulled = httpOk(envelope("<tev:PullMessagesResponse>" + times("2026-03-01T12:01:00Z")
                                               + motionMessages(messagesAPull) + "</tev:PullMessagesResponse>"));
    // The termination is captured as a pointer, so its text must outlive the camera; the cases
    // pass string literals, which do.
    return [termination, pulled](const std::string& operation, const std::string&) -> LoopCamera::Reply {
        if (operation == "CreatePullPointSubscription")
            return {httpOk(envelope("<tev:CreatePullPointSubscriptionResponse><tev:SubscriptionReference>"
                                    "<wsa:Address>http://127.0.0.1/onvif/subscription?1</wsa:Address>"
                                    "</tev:SubscriptionReference>"
                                    + times(termination) + "</tev:CreatePullPointSubscriptionResponse>")),
                    {}};
        if (operation == "Renew")
            return {httpOk(envelope("<wsnt:RenewResponse>" + times(termination) + "</wsnt:RenewResponse>")), {}};
        if (operation == "PullMessages")
            return {pulled, {}};
        // Whatever is not one of the three operations above gets the unsubscribe answer.
        return {httpOk(envelope("<wsnt:UnsubscribeResponse/>")), {}};
    };
}

TEST(CameraBounds, TheEventsThreadKeepsItsFloorsWhateverTheCameraAnswers)
{
    struct Case {
        const char* name;
        const char* termination;
        int messagesAPull;
        int leastRenewals; // so that the case shows what it means to
    };
    // The first case terminates at the very CurrentTime of the answer, a span of 0 s, so a renewal
    // is due at once and at least one must be seen. The other two give 60 s, far beyond the time
    // watched, so no renewal is demanded of them.
    const Case cases[] = {
        {"a termination of now", "2026-03-01T12:00:00Z", 0, 1},
        {"instant empty pulls", "2026-03-01T12:01:00Z", 0, 0},
        {"5,000 messages a pull", "2026-03-01T12:01:00Z", 5000, 0},
    };
    constexpr auto Watched = 4s;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const LoopCamera camera(eventCamera(c.termination, c.messagesAPull));
        // The counter is atomic and the list has a mutex because toWindow runs its function
        // directly on the thread that calls it, so the hooks can run beside the test's own thread.
        std::atomic<int> messages = 0;
        std::mutex guard;
        std::vector<std::string> told;
        CameraEvents::Hooks hooks;
        hooks.toWindow = [](std::function<void()> function) { function(); };
        hooks.message = [&](const OnvifEventMessage&) { ++messages; };
        hooks.told = [&](const std::string& what, const std::string&) {
            const std::lock_guard lock(guard);
            told.push_back(what);
        };
        const auto started = Clock::now();
        {
            // Lives in a block of its own so that it is gone before the counts are read, and
            // before the camera, counter and list that it works with.
            CameraEvents events(OnvifClient(OnvifCamera{"127.0.0.1", camera.port(), "", ""}), {}, hooks);
            std::this_thread::sleep_until(started + Watched); // the span watched, not a wait for something
        }
        // Measured after the events object is gone, so the bounds below also allow for requests
        // made while it was ending.
        const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
        const int pulls = camera.asked("PullMessages");
        const int renewals = camera.asked("Renew");
        EXPECT_GE(pulls, 2) << "the case never pulled";
        // The bound follows the time really spent, so a slow machine does not break it: after 4.1
        // s up to 6 pulls pass and a seventh fails. For renewals the same time allows 5.
        EXPECT_LE(pulls, seconds + 2) << "pulls answered at once were asked again at once";
        EXPECT_GE(renewals, c.leastRenewals);
        EXPECT_LE(renewals, seconds + 1) << "renewed more than once a second";
        // Counts the pulls the camera was asked for; one still unanswered at the end only loosens
        // the bound.
        EXPECT_LE(messages, CameraEvents::MessageLimit * pulls) << "more messages taken than asked";
        // Only a case that offers more than the limit can show the cut: some messages must still
        // arrive, and the dropping of the rest must be told.
        if (c.messagesAPull > CameraEvents::MessageLimit) {
            EXPECT_GT(messages, 0);
            const std::lock_guard lock(guard);
            EXPECT_NE(std::find(told.begin(), told.end(), "events dropped"), told.end());
        }
    }
}

// An events answer past the limit loses the subscription as refused, which
// the player puts on the status line, and is asked again after the delay.
TEST(CameraBounds, AnEventsAnswerPastTheLimitIsToldAsRefused)
{
    const LoopCamera camera([](const std::string&, const std::string&) -> LoopCamera::Reply {
        // The reply's text is left empty and a function writes to the connection instead, so the 1
        // GiB (1 << 30 bytes) is streamed rather than held as one string. Each operation gets it,
        // the first request included.
        return {{}, [](int connection) { return streamHugeAnswer(connection, std::uint64_t{1} << 30, true); }};
    });
    std::mutex guard;
    std::vector<std::pair<std::string, std::string>> told;
    CameraEvents::Hooks hooks;
    hooks.toWindow = [](std::function<void()> function) { function(); };
    hooks.message = [](const OnvifEventMessage&) {};
    hooks.told = [&](const std::string& what, const std::string& outcome) {
        const std::lock_guard lock(guard);
        told.emplace_back(what, outcome);
    };
    CameraEvents events(OnvifClient(OnvifCamera{"127.0.0.1", camera.port(), "", ""}), {}, hooks);
    // Bounds the polling below: if nothing is told within 10 s, the test fails at the ASSERT_FALSE
    // instead of hanging.
    const auto limit = Clock::now() + 10s;
    const auto toldOnce = [&] {
        const std::lock_guard lock(guard);
        return !told.empty();
    };
    while (!toldOnce() && Clock::now() < limit)
        std::this_thread::sleep_for(10ms);
    // Comes before the lock, which is then held to the end of the test; a hook called while it is
    // held would block on the same mutex.
    events.stop();
    const std::lock_guard lock(guard);
    ASSERT_FALSE(told.empty());
    EXPECT_EQ(told.front().first, "events refused") << told.front().second;
    EXPECT_NE(told.front().second.find("too large"), std::string::npos) << told.front().second;
    EXPECT_NE(told.front().second.find("subscribing again in"), std::string::npos) << told.front().second;
}

// The process's peak resident memory since the last reset, in bytes.
std::int64_t peakMemory()
{
    // A line such as "VmHWM:   20480 kB" loses its six-character label; stoll skips the blanks and
    // stops at the unit, and 20480 * 1024 gives 20971520 bytes. Without such a line the result is
    // -1, which the caller's check for a positive figure catches.
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with("VmHWM:"))
            return std::stoll(line.substr(6)) * 1024;
    return -1;
}

void resetPeakMemory()
{
    // On Linux, writing 5 here sets the peak back to the present resident size. The temporary
    // stream closes at the end of the statement, so the write is done before the function returns.
    std::ofstream("/proc/self/clear_refs") << "5";
}

TEST(CameraBounds, AnAnswerPastTheLimitIsRefusedAsItComesAndNamed)
{
    struct Case {
        const char* name;
        bool chunked;
    };
    const Case cases[] = {{"1 GiB with its length said", false}, {"1 GiB in chunks", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const LoopCamera camera([&](const std::string&, const std::string&) -> LoopCamera::Reply {
            return {{}, [&](int connection) { return streamHugeAnswer(connection, std::uint64_t{1} << 30, c.chunked); }};
        });
        // Declared before the player, whose settings hold a pointer to it, so that it is destroyed
        // after the player.
        Trace trace;
        StreamingSettings settings;
        settings.trace = &trace;
        StreamingPlayer player(settings);
        PlayerBinding binding(player);
        AddCameraArgs args;
        args.connectType = AddCameraArgs::ConnectCamera;
        args.networkIP = "127.0.0.1";
        args.networkPort = camera.port();
        args.channel = 1;
        args.account = "root";
        args.password = "wren";
        // Reset only once the player and its binding exist, so the growth measured below is that
        // of addCamera alone and not of the setup or the case before.
        resetPeakMemory();
        const std::int64_t idle = peakMemory();
        ASSERT_GT(idle, 0);
        // Stays empty if addCamera does not throw, and the search for "too large" then fails the
        // case.
        std::string failure;
        try {
            binding.addCamera(args);
        } catch (const std::exception& refused) {
            failure = refused.what();
        }
        // 64 << 20 is 67108864 bytes, a sixteenth of the answer offered: room for ordinary
        // allocations, but not for buffering the body.
        EXPECT_LT(peakMemory() - idle, std::int64_t{64} << 20) << "the answer filled the console";
        EXPECT_NE(failure.find("too large"), std::string::npos) << failure;
        const std::string status = player.statusLine().toStdString();
        EXPECT_NE(status.find("too large"), std::string::npos) << status;
        // One entry naming the refusal is enough, but the size limit on the detail is checked for
        // every entry, so the trace cannot keep an oversized answer either.
        bool traced = false;
        for (const auto& entry : trace.entries()) {
            traced = traced || entry->outcome.find("too large") != std::string::npos;
            EXPECT_LE(entry->detail.size(), onvif::MaximumAnswerBytes) << entry->what;
        }
        EXPECT_TRUE(traced) << "the refusal is not in the trace";
    }
}

} // namespace

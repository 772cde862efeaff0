// A camera's command thread: which queued command goes when, and how soon
// it lets go of a camera that goes. A first command held on a latch keeps
// the later ones queued, so their order is the queue's, not the timing's.
#include "EntryLog.h"
#include "CameraCommands.h"
#include "LoopbackPort.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Kind = CameraCommands::Kind;
using Clock = std::chrono::steady_clock;


// Holds a command until opened.
class Latch {
public:
    // Opening is for good: the flag is not set back, so a wait that begins after this call returns
    // at once and the order of the two calls does not matter.
    void open()
    {
        {
            const std::lock_guard lock(guard_);
            open_ = true;
        }
        // Notified after the lock is released, so a woken thread need not block again on the
        // guard.
        opened_.notify_all();
    }
    void wait()
    {
        std::unique_lock lock(guard_);
        // The predicate covers both a spurious wake-up and a latch opened before the wait began,
        // whose notification nobody heard.
        opened_.wait(lock, [&] { return open_; });
    }

private:
    std::mutex guard_;
    std::condition_variable opened_;
    bool open_ = false;
};

// The window, as the commands see it: what is handed over runs at once, and
// is recorded.
CameraCommands::Hooks recordedHooks(const std::shared_ptr<EntryLog>& window)
{
    CameraCommands::Hooks hooks;
    // Runs on the calling thread, so no event loop is needed. Both hooks share ownership of the
    // log, which therefore stays valid for a command that outlives the test's own handle on it.
    hooks.toWindow = [window](std::function<void()> function) { function(); };
    hooks.failed = [window](const std::string& failure) { window->add("failed: " + failure); };
    return hooks;
}

OnvifClient clientAt(int port) { return OnvifClient(OnvifCamera{"127.0.0.1", port, "root", "wren"}); }

TEST(CameraCommands, QueuedCommandsGoInTurnTheNewestMoveWinsAndAStopGoesFirst)
{
    const RefusingPort nowhere; // the commands here call no camera
    struct Send {
        Kind kind;
        const char* name;
    };
    struct Case {
        const char* name;
        std::vector<Send> sent;
        std::vector<std::string> run;
    };
    // Each row gives the sends in order and the names expected to run. In the stop row, s1, m1,
    // s2, stop are queued: stop moves to the front, m1 is dropped, and s1 and s2 keep their order.
    const Case cases[] = {
        {"settings keep their order", {{Kind::Setting, "s1"}, {Kind::Setting, "s2"}}, {"s1", "s2"}},
        {"the newest move replaces the moves not yet sent",
         {{Kind::Move, "m1"}, {Kind::Move, "m2"}, {Kind::Move, "m3"}},
         {"m3"}},
        {"a move replaces no setting",
         {{Kind::Setting, "s1"}, {Kind::Move, "m1"}, {Kind::Setting, "s2"}, {Kind::Move, "m2"}},
         {"s1", "s2", "m2"}},
        {"a stop goes before everything queued and takes the moves' place",
         {{Kind::Setting, "s1"}, {Kind::Move, "m1"}, {Kind::Setting, "s2"}, {Kind::Stop, "stop"}},
         {"stop", "s1", "s2"}},
        {"a move after a stop follows it", {{Kind::Stop, "stop"}, {Kind::Move, "m1"}}, {"stop", "m1"}},
        {"the newest stop replaces one queued",
         {{Kind::Stop, "stop1"}, {Kind::Setting, "s1"}, {Kind::Stop, "stop2"}},
         {"stop2", "s1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto ran = std::make_shared<EntryLog>();
        const auto window = std::make_shared<EntryLog>();
        const auto held = std::make_shared<Latch>();
        {
            // The inner scope destroys the commands before the log is compared below.
            CameraCommands commands(clientAt(nowhere.port()), 10s, recordedHooks(window));
            commands.send(Kind::Setting, [ran, held](OnvifClient&) {
                ran->add("held");
                held->wait();
            });
            // The first command must be running, not queued, before the others are sent; otherwise
            // a stop could go ahead of it and the expected order would not hold.
            ASSERT_TRUE(ran->waitFor(1));
            for (const Send& send : c.sent)
                commands.send(send.kind, [ran, name = std::string(send.name)](OnvifClient&) { ran->add(name); });
            held->open();
            // Counts the held command too: three moves that shrink to m3 make two entries. The
            // exact comparison below then catches a wrong order or a replaced command that ran
            // anyway.
            EXPECT_TRUE(ran->waitFor(1 + c.run.size()));
        }
        std::vector<std::string> expected{"held"};
        expected.insert(expected.end(), c.run.begin(), c.run.end());
        EXPECT_EQ(ran->entries(), expected);
        EXPECT_TRUE(window->entries().empty());
    }
}

TEST(CameraCommands, AFailedCommandIsToldAndTheNextOneStillGoes)
{
    const RefusingPort refusing;
    const auto ran = std::make_shared<EntryLog>();
    const auto window = std::make_shared<EntryLog>();
    CameraCommands commands(clientAt(refusing.port()), 2s, recordedHooks(window));
    commands.send(Kind::Move, [](OnvifClient& client) { client.gotoHome("main"); });
    commands.send(Kind::Setting, [ran](OnvifClient&) { ran->add("next"); });
    // Asserted, because the next line indexes the first entry.
    ASSERT_TRUE(window->waitFor(1));
    EXPECT_NE(window->entries()[0].find("refused"), std::string::npos) << window->entries()[0];
    EXPECT_TRUE(ran->waitFor(1));
}

// The camera goes while a command is under way: a call to a camera that
// never answers is ended at once; a command that cannot be ended is left
// to finish alone, and nothing it tells reaches the window.
TEST(CameraCommands, ACameraThatGoesIsLetGoWithinASecond)
{
    std::uint16_t silentPort = 0;
    const int silent = bindLoopback(silentPort);
    // Listening without ever accepting lets the system complete the connection while no reply
    // comes, so the call stays waiting for its answer.
    ASSERT_EQ(::listen(silent, 4), 0);
    struct Case {
        const char* name;
        std::function<void(OnvifClient&, const CameraCommands::ToWindow&, Latch&)> command;
    };
    const Case cases[] = {
        {"a call waiting for its answer", [](OnvifClient& client, const CameraCommands::ToWindow&,
                                             Latch&) { client.gotoHome("main"); }},
        {"a command deaf to cancelling",
         [](OnvifClient&, const CameraCommands::ToWindow& toWindow, Latch& latch) {
             // The latch opens only after the commands are destroyed, so this command is certain
             // to hand its function over too late; the function fails the test if it is run.
             latch.wait();
             toWindow([] { ADD_FAILURE() << "news of a camera gone reached the window"; });
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto window = std::make_shared<EntryLog>();
        const auto started = std::make_shared<EntryLog>();
        const auto ended = std::make_shared<EntryLog>();
        const auto latch = std::make_shared<Latch>();
        auto commands = std::make_unique<CameraCommands>(clientAt(silentPort), 10s, recordedHooks(window));
        // The command takes its own copy of toWindow while the commands still exist, so it need
        // not reach back into them after they are gone. The case is held by reference, which the
        // wait for "ended" below keeps valid.
        commands->send(Kind::Move, [&c, toWindow = commands->toWindow(), started, ended, latch](OnvifClient& client) {
            started->add("started");
            try {
                c.command(client, toWindow, *latch);
            } catch (...) {
                ended->add("ended");
                // Rethrown so that the command fails just as it would without this wrapper; the
                // window's log then shows whether that failure was passed on.
                throw;
            }
            ended->add("ended");
        });
        commands->send(Kind::Setting, [](OnvifClient&) { ADD_FAILURE() << "a queued command was sent"; });
        // Without this wait the reset could come before the command had begun, and nothing under
        // way would be tested.
        ASSERT_TRUE(started->waitFor(1));
        const auto removing = Clock::now();
        // Destruction is what is timed here, hence the unique_ptr. The setting queued behind the
        // running command has to be dropped by it, not sent.
        commands.reset();
        EXPECT_LT(Clock::now() - removing, Worker::JoinLimit + 500ms);
        // Opened only after the time is taken, so the deaf command cannot shorten the measurement
        // by finishing early.
        latch->open();
        // The deaf command notes its end after handing its function over, so by now any news it
        // could deliver would have shown.
        EXPECT_TRUE(ended->waitFor(1));
        EXPECT_TRUE(window->entries().empty()) << window->entries().front();
    }
    ::close(silent);
}

} // namespace

// The worker the player's parts run their network work on: jobs in the
// order they fall due, a stop that drops what waits and interrupts the call
// in flight, and nothing told once its owner has gone.
#include "EntryLog.h"
#include "Worker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;


TEST(Worker, JobsRunInTheOrderTheyFallDueAndALaterOneHoldsNoneBack)
{
    const auto done = std::make_shared<EntryLog>();
    const auto record = [done](const char* what) { return [done, what](Worker::Turn&) { done->add(what); }; };
    Worker worker({});
    const auto now = Clock::now();
    worker.postAt(now + 300ms, record("due later"));
    worker.post(record("first"));
    worker.post(record("second"));
    worker.postAt(now + 100ms, record("due soon"));
    ASSERT_TRUE(done->waitFor(4));
    EXPECT_EQ(done->entries(), (std::vector<std::string>{"first", "second", "due soon", "due later"}));
    EXPECT_GE(Clock::now() - now, 300ms);
}

// A job in a call the stop interrupts ends at once; one deaf to it is let
// go after the second, and what it tells the window then goes nowhere.
TEST(Worker, AStopDropsWhatWaitsEndsTheCallInFlightAndLetsGoOfADeafOne)
{
    struct Case {
        const char* name;
        bool hearsTheStop;
        std::chrono::milliseconds endedWithin;
    };
    for (const Case& c : {Case{"interrupted", true, 500ms}, Case{"deaf", false, Worker::JoinLimit + 500ms}}) {
        SCOPED_TRACE(c.name);
        const auto told = std::make_shared<std::atomic<int>>(0);
        const auto release = std::make_shared<EntryLog>(); // the call in flight ends
        const auto started = std::make_shared<EntryLog>();
        const auto ran = std::make_shared<EntryLog>();
        auto worker = std::make_unique<Worker>([told](std::function<void()>) { ++*told; },
                                               [release, c] {
                                                   if (c.hearsTheStop)
                                                       release->add("interrupted");
                                               });
        worker->post([started, release, ran](Worker::Turn& turn) {
            started->add("started");
            release->waitFor(1, 10s);
            ran->add("ended");
            turn.toWindow([] {});
        });
        worker->post([ran](Worker::Turn&) { ran->add("a job that waited"); });
        ASSERT_TRUE(started->waitFor(1));
        const auto stopping = Clock::now();
        worker.reset();
        EXPECT_LT(Clock::now() - stopping, c.endedWithin);
        release->add("released");
        ASSERT_TRUE(ran->waitFor(1));
        EXPECT_EQ(ran->entries(), std::vector<std::string>{"ended"});
        EXPECT_EQ(told->load(), 0) << "told the window after the stop";
    }
}

} // namespace

// A timer of the window's thread at a time of a clock a test sets ahead: a
// jump past its time runs it at the next turn of the event loop, from
// whatever thread the clock was set; a jump short of it, or a stopped timer,
// runs nothing.
#include "ClockTimer.h"
#include "SetAheadClock.h"
#include "WaitForEvents.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

using namespace std::chrono_literals;

TEST(ClockTimer, RunsOnlyOnceTheClockPassesItsTime)
{
    enum class Jump { SameThread, OtherThread };
    struct Case {
        const char* name;
        std::chrono::seconds ahead;
        bool stopped;
        Jump from;
        bool runs;
    };
    const Case cases[] = {
        {"past its time", 3600s, false, Jump::SameThread, true},
        {"past its time, set from another thread", 3600s, false, Jump::OtherThread, true},
        {"short of its time", 3540s, false, Jump::SameThread, false},
        {"stopped", 3600s, true, Jump::SameThread, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetAheadClock clock;
        int ran = 0;
        ClockTimer timer(clock, [&] { ++ran; });
        timer.start(3600s);
        if (c.stopped)
            timer.stop();
        if (c.from == Jump::OtherThread)
            std::thread([&] { clock.setAhead(c.ahead); }).join();
        else
            clock.setAhead(c.ahead);
        // The run comes at once or not at all: nothing else moves the clock
        // near its time.
        EXPECT_EQ(waitUntil([&] { return ran > 0; }, c.runs ? 5s : 200ms), c.runs);
        // Past its time now in every case: a timer runs once, a stopped one never.
        clock.setAhead(3600s);
        waitUntil([&] { return ran > 1; }, 200ms);
        EXPECT_EQ(ran, c.stopped ? 0 : 1);
    }
}

} // namespace

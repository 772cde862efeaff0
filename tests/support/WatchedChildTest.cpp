// The watching of stand-ins, against children of the test's own (shell
// scripts) that misbehave the ways a stand-in can: ignoring SIGTERM,
// printing GLib's and GStreamer's criticals (once, or in a loop), flooding
// standard error.
#include "WatchedChild.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;

// A shell script run as a watched child, its standard output on a pipe.
struct Script {
    explicit Script(const std::string& text)
        : child("script", "/bin/sh", std::vector<std::string>{"-c", text}), out(child.takeOutput())
    {
    }
    ~Script() { ::close(out); }

    // Whether the script printed "ready" within the limit.
    bool ready(std::chrono::milliseconds limit) const
    {
        std::string said;
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (said.find("ready\n") == std::string::npos) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            pollfd readable{out, POLLIN, 0};
            char buffer[256];
            ssize_t got = 0;
            if (left.count() <= 0 || ::poll(&readable, 1, static_cast<int>(left.count())) <= 0
                || (got = ::read(out, buffer, sizeof buffer)) <= 0)
                return false;
            said.append(buffer, static_cast<std::size_t>(got));
        }
        return true;
    }

    WatchedChild child;
    int out;
};

// The failures recorded on any thread while `run` runs, kept from the test.
std::vector<std::string> failuresOf(const std::function<void()>& run)
{
    testing::TestPartResultArray results;
    {
        const testing::ScopedFakeTestPartResultReporter reporter(
            testing::ScopedFakeTestPartResultReporter::INTERCEPT_ALL_THREADS, &results);
        run();
    }
    std::vector<std::string> messages;
    for (int k = 0; k < results.size(); ++k)
        messages.push_back(results.GetTestPartResult(k).message());
    return messages;
}

const char* const Critical = "(camsim:7): GLib-GIO-CRITICAL **: 01:02:03.456: "
                             "g_pollable_input_stream_read_nonblocking: assertion 'G_IS_POLLABLE_INPUT_STREAM (stream)' failed";

TEST(WatchedChild, AChildThatMisbehavesFailsItsTestOnceByNameAndIsKilled)
{
    struct Case {
        const char* name;
        std::string script;
        bool stopped; // told to stop; else it ends by the watcher's hand alone
        std::vector<std::string> says; // in the one failure
    };
    // Each says "ready" before it misbehaves: it may be killed as soon as it does.
    const Case cases[] = {
        {"ignores SIGTERM", "trap '' TERM; echo ready; exec sleep 60", true,
         {"script (pid ", ") did not end within 5 s of SIGTERM; killed"}},
        {"prints a GLib critical once", std::string("echo ready; echo before >&2; echo \"") + Critical + "\" >&2; exec sleep 60",
         false, {"script printed a critical; killed", "before\n", Critical}},
        // As camsim did as it stopped: the same critical without end.
        {"prints a GStreamer critical in a loop",
         "echo ready; echo starting >&2; while :; do echo '(camsim:7): GStreamer-CRITICAL **: gst_object_unref: "
         "assertion failed' >&2; done",
         false, {"script printed a critical", "starting\n", "GStreamer-CRITICAL **: gst_object_unref"}},
        {"prints a critical of no domain", "echo ready; echo '** (camsim:7): CRITICAL **: lost' >&2; exec sleep 60", false,
         {"CRITICAL **: lost"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int status = 0;
        bool ended = false;
        pid_t pid = 0;
        const auto failures = failuresOf([&] {
            Script script(c.script);
            pid = script.child.pid();
            EXPECT_TRUE(script.ready(10s));
            if (!c.stopped)
                ended = script.child.endsWithin(10s);
            status = script.child.stop();
        });
        ASSERT_EQ(failures.size(), 1u) << testing::PrintToString(failures);
        for (const std::string& said : c.says)
            EXPECT_NE(failures[0].find(said), std::string::npos) << said << " in " << failures[0];
        if (!c.stopped)
            EXPECT_TRUE(ended) << "the child was left running after its critical";
        EXPECT_EQ(status, 128 + SIGKILL);
        EXPECT_NE(::kill(pid, 0), 0) << "the child is still there";
    }
}

TEST(WatchedChild, AChildThatBehavesPassesAndItsStandardErrorIsKeptUpToTheBound)
{
    // More than the bound on standard error before "ready": a child whose
    // standard error were not read would block on it and never say it.
    const std::size_t printed = 2 * WatchedChild::KeptBytes;
    const auto failures = failuresOf([&] {
        Script script("echo first-line >&2; head -c " + std::to_string(printed)
                      + " /dev/zero | tr '\\0' e >&2; echo ready; exec sleep 60");
        ASSERT_TRUE(script.ready(10s));
        const std::string kept = script.child.errorText();
        EXPECT_EQ(kept.size(), WatchedChild::KeptBytes);
        EXPECT_EQ(kept.rfind("first-line\n", 0), 0u);
        EXPECT_EQ(script.child.stop(), 128 + SIGTERM);
        EXPECT_EQ(script.child.stop(), -1) << "stopped twice";
    });
    EXPECT_TRUE(failures.empty()) << testing::PrintToString(failures);
}

} // namespace

// The guard around libmdb: a child that crashes, hangs or throws becomes a
// Failure in the caller, which goes on; its messages reach the caller as sent.
#include "Failure.h"
#include "IsolatedCall.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <functional>
#include <string_view>
#include <vector>

using namespace std::chrono_literals;
using testing::HasSubstr;
using testing::ThrowsMessage;

namespace {

constexpr std::size_t Headroom = std::size_t{256} << 20;

// The messages the child sent, in order.
std::vector<std::string> received(const std::function<void(ParentChannel&)>& work,
                                  std::chrono::milliseconds timeLimit = 60s)
{
    std::vector<std::string> messages;
    runIsolated(work, [&](std::string_view message) { messages.emplace_back(message); }, timeLimit, Headroom);
    return messages;
}

TEST(IsolatedCall, MessagesArriveWholeAndInOrder)
{
    const std::string big(3 << 20, 'x');
    const std::vector<std::string> sent{"first", big + std::string(1, '\0') + "end", "", "last"};
    EXPECT_EQ(received([&](ParentChannel& channel) {
        for (const std::string& message : sent)
            channel.send(message);
    }), sent);
}

TEST(IsolatedCall, ChildsFailureTextIsKept)
{
    EXPECT_THAT([] { received([](ParentChannel& channel) {
                    channel.send("partial");
                    throw Failure("cannot read the table catalogue");
                }); },
                ThrowsMessage<Failure>("cannot read the table catalogue"));
}

TEST(IsolatedCall, CrashBecomesFailureWithLastMessage)
{
    EXPECT_THAT([] {
        received([](ParentChannel& channel) {
            channel.send("partial");
            std::fprintf(stderr, "warning: page 12 from map doesn't match\n");
            std::fflush(stderr);
            // Dies of the signal as libmdb would, even where a sanitizer
            // would otherwise catch it and end the child with a report.
            std::signal(SIGSEGV, SIG_DFL);
            std::raise(SIGSEGV);
        });
    }, ThrowsMessage<Failure>(AllOf(HasSubstr("signal 11"), HasSubstr("page 12 from map"))));
}

TEST(IsolatedCall, EndlessWorkIsStopped)
{
    EXPECT_THAT([] { received([](ParentChannel&) { for (;;) ::pause(); }, 1s); },
                ThrowsMessage<Failure>(HasSubstr("did not finish")));
}

TEST(IsolatedCall, ReceiverFailureStopsTheChild)
{
    EXPECT_THAT([] {
        runIsolated([](ParentChannel& channel) {
            channel.send("bad");
            for (;;)
                channel.send("more");
        }, [](std::string_view) { throw Failure("cannot load"); }, 60s, Headroom);
    }, ThrowsMessage<Failure>("cannot load"));
}

TEST(IsolatedCall, RunawayMemoryIsStopped)
{
#ifdef ORVANE_SANITIZED
    GTEST_SKIP() << "the address sanitizer's runtime ends the child with its own report at the ceiling";
#endif
    EXPECT_THAT([] {
        received([](ParentChannel&) {
            std::vector<std::string> hog;
            for (;;)
                hog.emplace_back(1 << 20, 'x');
        }, 120s);
    }, testing::Throws<Failure>());
}

} // namespace

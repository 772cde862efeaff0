// The guard around libmdb: a child that crashes, hangs or throws becomes a
// Failure in the caller, which goes on.
#include "catalogue/jet/IsolatedCall.h"
#include "form/Failure.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <vector>

using namespace std::chrono_literals;
using testing::HasSubstr;
using testing::ThrowsMessage;

namespace {

constexpr std::size_t Headroom = std::size_t{256} << 20;

TEST(IsolatedCall, ReturnsTheChildsBytes)
{
    const std::string big(3 << 20, 'x');
    EXPECT_EQ(runIsolated([&] { return big + std::string(1, '\0') + "end"; }, 60s, Headroom),
              big + std::string(1, '\0') + "end");
}

TEST(IsolatedCall, ChildsFailureTextIsKept)
{
    EXPECT_THAT([] { runIsolated([]() -> std::string { throw Failure("cannot read the table catalogue"); }, 60s,
                                 Headroom); },
                ThrowsMessage<Failure>("cannot read the table catalogue"));
}

TEST(IsolatedCall, CrashBecomesFailureWithLastMessage)
{
    EXPECT_THAT([] {
        runIsolated([]() -> std::string {
            std::fprintf(stderr, "warning: page 12 from map doesn't match\n");
            std::fflush(stderr);
            std::raise(SIGSEGV);
            return {};
        }, 60s, Headroom);
    }, ThrowsMessage<Failure>(AllOf(HasSubstr("signal 11"), HasSubstr("page 12 from map"))));
}

TEST(IsolatedCall, EndlessWorkIsStopped)
{
    EXPECT_THAT([] { runIsolated([]() -> std::string { for (;;) ::pause(); }, 1s, Headroom); },
                ThrowsMessage<Failure>(HasSubstr("did not finish")));
}

TEST(IsolatedCall, RunawayMemoryIsStopped)
{
    EXPECT_THAT([] {
        runIsolated([]() -> std::string {
            std::vector<std::string> hog;
            for (;;)
                hog.emplace_back(1 << 20, 'x');
        }, 120s, Headroom);
    }, testing::Throws<Failure>());
}

} // namespace

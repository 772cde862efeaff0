#include "JobConsoleFixture.h"

#include <QCoreApplication>
#include <QPushButton>

#include <malloc.h>

namespace {

using RequestSoak = JobConsoleFixture;

// Heap in use: steadier than the resident size, which pages come and go in.
std::size_t heapInUse() { return mallinfo2().uordblks; }

TEST_F(RequestSoak, TenThousandRequestsInARowKeepTheHeapWithinOneMegabyte)
{
#ifdef ORVANE_SANITIZED
    GTEST_SKIP() << "glibc's heap statistics do not cover AddressSanitizer's allocator";
#endif
    addCamera();
    // As the window's event loop would, between two presses of the button.
    const auto pressDoOn = [this](int times) {
        for (int i = 0; i < times; ++i) {
            controls().player.cmdDOON->click();
            QCoreApplication::processEvents();
        }
    };
    constexpr int WarmUp = static_cast<int>(2 * TraceEntries); // the trace full, as it stays
    constexpr int Requests = 10000;
    pressDoOn(WarmUp);
    malloc_trim(0);
    const std::size_t before = heapInUse();
    pressDoOn(Requests);
    malloc_trim(0);
    const std::size_t after = heapInUse();

    EXPECT_TRUE(dialogs.boxes.empty()) << dialogs.boxes.front().text;
    EXPECT_EQ(commands().size(), static_cast<std::size_t>(WarmUp + Requests)) << "every request reached jobsim";
    const long long growth = static_cast<long long>(after) - static_cast<long long>(before);
    EXPECT_LT(growth, 1 << 20) << "heap in use went from " << before << " to " << after << " bytes";
}

} // namespace

#include "AlarmSender.h"
#include "AlarmTexts.h"
#include "LoopbackListener.h"
#include "LoopbackPort.h"
#include "RecordingBoxes.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

struct LineCase {
    const char* name;
    std::string location; // UTF-8
    std::string wire; // bytes the listener must receive
};

class AlarmLineOnTheWire : public ::testing::TestWithParam<LineCase> {};

TEST_P(AlarmLineOnTheWire, ArrivesWholeAndConnectionClosesAfterTheBox)
{
    const LineCase& row = GetParam();
    LoopbackListener listener;
    RecordingBoxes boxes;
    bool openWhileShown = false;
    std::string seenWhileShown;
    boxes.onShow = [&](const std::string&) {
        listener.accept();
        seenWhileShown = listener.readAtLeast(row.wire.size());
        openWhileShown = listener.peerOpen();
    };

    AlarmSender(boxes, listener.port()).send(row.location);

    EXPECT_EQ(boxes.texts, std::vector<std::string> { alarm_text::socketSendOk });
    EXPECT_EQ(seenWhileShown, row.wire);
    EXPECT_TRUE(openWhileShown) << "closed before the box was dismissed";
    // Closed once the box is gone, with nothing after the line: no terminator.
    EXPECT_EQ(listener.readToEnd(), row.wire);
}

INSTANTIATE_TEST_SUITE_P(Locations, AlarmLineOnTheWire,
    ::testing::Values(LineCase { "Gate1", "Gate 1", "CH:Gate 1#AD:1" },
        LineCase { "FormatCharacters", "%s%d%%#AD:0:x", "CH:%s%d%%#AD:0:x#AD:1" },
        LineCase { "ThreeBlanks", "   ", "CH:   #AD:1" },
        // The tests run in a UTF-8 locale, so that is the narrow encoding.
        LineCase { "Chinese", "大門 1", "CH:\xE5\xA4\xA7\xE9\x96\x80 1#AD:1" }),
    [](const ::testing::TestParamInfo<LineCase>& info) { return std::string(info.param.name); });

TEST(AlarmSender, EmptyLocationOpensNoConnection)
{
    LoopbackListener listener;
    RecordingBoxes boxes;

    AlarmSender(boxes, listener.port()).send("");

    EXPECT_EQ(boxes.texts, std::vector<std::string> { alarm_text::locationEmpty });
    EXPECT_FALSE(listener.hasPendingConnection());
}

TEST(AlarmSender, NothingListeningFailsEachPress)
{
    RefusingPort refusing;
    RecordingBoxes boxes;
    const AlarmSender sender(boxes, refusing.port());

    sender.send("Gate 1");
    sender.send("Gate 1");

    EXPECT_EQ(boxes.texts, std::vector<std::string>(2, alarm_text::socketConnectFailed));
}

// Lowers the open-file limit to the descriptors already open, so no new
// socket can be created, and restores it afterwards.
class NoFreeDescriptor : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The undefined-behaviour sanitizer opens a pipe the first time it
        // checks a dynamic type: let it check the boxes' type while
        // descriptors are still free.
        RecordingBoxes warm;
        AlarmSender(warm, kListenerPort).send("");
        ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved_), 0);
        const int lowestFree = ::dup(0);
        ASSERT_GE(lowestFree, 0);
        ::close(lowestFree);
        rlimit lowered = saved_;
        lowered.rlim_cur = static_cast<rlim_t>(lowestFree);
        ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &lowered), 0);
    }
    void TearDown() override { ::setrlimit(RLIMIT_NOFILE, &saved_); }

    rlimit saved_ {};
};

TEST_F(NoFreeDescriptor, SocketCreateErrorIsShown)
{
    RecordingBoxes boxes;

    AlarmSender(boxes, kListenerPort).send("Gate 1");

    EXPECT_EQ(boxes.texts, std::vector<std::string> { alarm_text::socketCreateError });
}

} // namespace

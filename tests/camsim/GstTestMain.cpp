// main() for tests that play streams: GStreamer is set up before the tests
// run and released after them, so the sanitizers see what is left of ours.
// Listing the tests (as the build does to find them) leaves it alone.
#include <gst/gst.h>
#include <gtest/gtest.h>

namespace {

class GStreamer : public testing::Environment {
public:
    void SetUp() override { gst_init(nullptr, nullptr); }
    void TearDown() override { gst_deinit(); }
};

} // namespace

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    testing::AddGlobalTestEnvironment(new GStreamer);
    return RUN_ALL_TESTS();
}

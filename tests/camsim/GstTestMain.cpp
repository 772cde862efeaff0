// main() for tests that play streams: GStreamer set up before them and
// released after, so the sanitizers see what is left of ours.
#include <gst/gst.h>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    gst_init(nullptr, nullptr);
    const int status = RUN_ALL_TESTS();
    gst_deinit();
    return status;
}

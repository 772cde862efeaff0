// The ring of coded pictures a clip starts from, fed made-up pictures at
// made-up times: it keeps the span from a key frame on, and no more than its
// bytes whatever the camera sends.
#include "GstEvidence.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace std::chrono_literals;
using Clock = CodedRing::Clock;

// A coded picture of `bytes` bytes, a key frame or not, its first byte its number.
GstBuffer* picture(int number, bool key, std::size_t bytes = 100)
{
    GstBuffer* buffer = gst_buffer_new_allocate(nullptr, bytes, nullptr);
    gst_buffer_memset(buffer, 0, static_cast<guint8>(number), 1);
    if (!key)
        GST_BUFFER_FLAG_SET(buffer, GST_BUFFER_FLAG_DELTA_UNIT);
    return buffer;
}

// The pictures' numbers, "K" after a key frame's.
std::string kept(const CodedRing& ring)
{
    std::string numbers;
    for (const BufferRef& buffer : ring.pictures()) {
        guint8 number = 0;
        gst_buffer_extract(buffer.get(), 0, &number, 1);
        numbers += (numbers.empty() ? "" : " ") + std::to_string(number)
            + (GST_BUFFER_FLAG_IS_SET(buffer.get(), GST_BUFFER_FLAG_DELTA_UNIT) ? "" : "K");
    }
    return numbers;
}

// Pictures one a second, a key frame every `keyEvery`, into a ring of `span`.
void feed(CodedRing& ring, int count, int keyEvery, int first = 0, std::size_t bytes = 100)
{
    static const Clock::time_point start = Clock::now();
    for (int n = first; n < first + count; ++n) {
        GstBuffer* buffer = picture(n, n % keyEvery == 0, bytes);
        ring.push(buffer, start + std::chrono::seconds(n));
        gst_buffer_unref(buffer);
    }
}

TEST(CodedRing, KeepsTheSpanFromTheLastKeyFrameBeforeIt)
{
    gst_init(nullptr, nullptr);
    const struct {
        const char* name;
        int count;
        int keyEvery;
        std::string expected;
    } cases[] = {
        // Newest at 9 s, span 3 s: the key frame at or before 6 s is 6.
        {"a key frame at the span's start", 10, 3, "6K 7 8 9K"},
        // Key frames at 0, 4, 8; newest at 10: the last at or before 7 is 4.
        {"the span starts between key frames", 11, 4, "4K 5 6 7 8K 9 10"},
        // Only the first is a key frame: all stays, or the clip could not start.
        {"no later key frame", 8, 100, "0K 1 2 3 4 5 6 7"},
    };
    for (const auto& [name, count, keyEvery, expected] : cases) {
        CodedRing ring;
        ring.setSpan(3s);
        feed(ring, count, keyEvery);
        EXPECT_EQ(kept(ring), expected) << name;
    }
}

TEST(CodedRing, PicturesBeforeTheFirstKeyFrameAreNotKept)
{
    gst_init(nullptr, nullptr);
    CodedRing ring;
    feed(ring, 5, 3, 1); // 1 2 3K 4 5
    EXPECT_EQ(kept(ring), "3K 4 5");
}

TEST(CodedRing, BytesAreBoundedAKeyFramesRunAtATime)
{
    gst_init(nullptr, nullptr);
    // Room for 25 pictures of 100 bytes, a key frame every 10, a span far longer.
    CodedRing ring(2500);
    ring.setSpan(1h);
    feed(ring, 45, 10);
    EXPECT_EQ(ring.bytes(), 2500u);
    EXPECT_EQ(kept(ring).substr(0, 4), "20K ") << "whole runs from a key frame on";
    EXPECT_EQ(ring.size(), 25u);
    feed(ring, 1, 10, 45);
    EXPECT_EQ(kept(ring).substr(0, 4), "30K ") << "one picture more, one run less";

    // A camera that sends no key frame after the first: its run goes whole.
    CodedRing keyless(2500);
    keyless.setSpan(1h);
    feed(keyless, 40, 1000);
    EXPECT_LE(keyless.bytes(), 2500u);
    EXPECT_EQ(keyless.size(), 0u);
    feed(keyless, 3, 1, 1000); // a key frame again starts it anew
    EXPECT_EQ(kept(keyless), "232K 233K 234K"); // numbers kept in a byte
}

} // namespace

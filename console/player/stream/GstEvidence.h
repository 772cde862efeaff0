#pragma once
#include "StreamSession.h"

#include <gst/gst.h>
#include <gst/video/video.h>

#include <chrono>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// One reference of a buffer.
struct BufferUnref {
    void operator()(GstBuffer* buffer) const { gst_buffer_unref(buffer); }
};
using BufferRef = std::unique_ptr<GstBuffer, BufferUnref>;

// The coded pictures of the last `span`, from a key frame on: a clip's
// start. A picture older than the span goes once a newer key frame is older
// than the span too, so a clip can always start whole. Bounded by bytes as
// well (a camera that sends no key frame, or a huge bit rate): past
// `maxBytes` the oldest pictures go up to the next key frame, and a run
// without any key frame is dropped whole. Not thread safe.
class CodedRing {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::size_t DefaultBytes = std::size_t{64} << 20;

    explicit CodedRing(std::size_t maxBytes = DefaultBytes) : maxBytes_(maxBytes) {}

    void setSpan(Clock::duration span) { span_ = span; }
    // Keeps a reference of `buffer`, which arrived at `at`.
    void push(GstBuffer* buffer, Clock::time_point at);
    void clear();

    // The pictures kept, oldest first, each a new reference.
    std::vector<BufferRef> pictures() const;
    std::size_t bytes() const { return bytes_; }
    std::size_t size() const { return pictures_.size(); }

private:
    struct Kept {
        BufferRef buffer;
        Clock::time_point at;
        bool key;
        std::size_t bytes;
    };
    void dropFront();

    const std::size_t maxBytes_;
    Clock::duration span_ = std::chrono::seconds(10);
    std::deque<Kept> pictures_;
    std::size_t bytes_ = 0;
};

// A Matroska file written from coded H.264 or H.265 pictures as they came:
// appsrc ! h264parse / h265parse ! matroskamux ! filesink, its own
// pipeline. Timestamps start at the first picture's; pictures past
// `maximum` are left out.
class ClipWriter {
public:
    // Throws Failure when the caps are no H.264 or H.265, an element is
    // missing or the pipeline does not start.
    ClipWriter(const std::string& file, GstCaps* caps, std::chrono::nanoseconds maximum);
    ~ClipWriter(); // finishes the file when finish() was not called
    ClipWriter(const ClipWriter&) = delete;
    ClipWriter& operator=(const ClipWriter&) = delete;

    // From any thread.
    void push(GstBuffer* buffer);
    // Ends the stream and waits (bounded) until the file is closed; throws
    // Failure with the muxer's or the file's complaint.
    void finish();

private:
    GstElement* pipeline_ = nullptr;
    GstElement* source_ = nullptr;
    GstClockTime base_ = GST_CLOCK_TIME_NONE;
    const GstClockTime maximum_;
    bool finished_ = false;
};

// `buffer` of a picture of `info` converted to BGRx at its own size.
VideoFrame fullPictureOf(GstBuffer* buffer, const GstVideoInfo& info);

// What a session keeps for evidence, fed from the pipeline's threads: the
// coded pictures at the decoder's input (the ring, and the clip while one
// is written) and a reference to the newest decoded picture with its
// format. Each call takes the lock; a clip's file is closed outside it.
class SessionEvidence {
public:
    SessionEvidence() = default;
    ~SessionEvidence(); // closes a clip being written
    SessionEvidence(const SessionEvidence&) = delete;
    SessionEvidence& operator=(const SessionEvidence&) = delete;

    // A coded picture reached the decoder's input `pad`.
    void coded(GstPad* pad, GstBuffer* buffer);
    void decodedFormat(const GstVideoInfo& info);
    void decoded(GstBuffer* buffer);

    VideoFrame fullPicture();
    void keepCoded(std::chrono::seconds span);
    void startClip(const std::string& file);
    void stopClip();
    bool recording() const;

private:
    mutable std::mutex guard_;
    CodedRing ring_;
    GstCaps* codedCaps_ = nullptr; // owned
    std::unique_ptr<ClipWriter> clip_;
    BufferRef decoded_;
    GstVideoInfo decodedInfo_{};
    bool decodedKnown_ = false;
};

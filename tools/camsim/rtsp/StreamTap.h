#pragma once
#include "CameraFaults.h"
#include "FrameStamp.h"

#include <gst/gst.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

struct Camera;

// A copy of `unit` (mapped as `mapped`) with its `replaced` bytes from `at`
// put in place by `bytes`; its timestamps, flags and metas kept.
GstBuffer* spliced(GstBuffer* unit, const GstMapInfo& mapped, std::size_t at, std::size_t replaced,
                   const std::string& bytes);

// Watches the encoded frames of one stream on their way out of its encoder:
// swallows those a silence took, puts the frame stamp before the picture of
// each access unit, and tells the camera the last frame it sent. Frame k of
// the stream (its timestamp k/fps) is camera frame `first + k`.
class StreamTap {
public:
    // Taps `encoder`'s output (byte-stream, one access unit a buffer) for as
    // long as the encoder lives.
    static std::shared_ptr<StreamTap> attach(Camera& camera, std::size_t profile, VideoCodec codec,
                                             GstElement* encoder);

    StreamTap(Camera& camera, std::size_t profile, VideoCodec codec);

    // The camera frame the stream's frame 0 is, in the camera's boot `boot`.
    void begin(std::uint64_t first, std::uint32_t boot);
    SilentFrames silent;

private:
    static GstPadProbeReturn passing(GstPad* pad, GstPadProbeInfo* info, gpointer self);
    GstPadProbeReturn pass(GstPad* pad, GstPadProbeInfo* info);

    Camera& camera_;
    const std::size_t profile_;
    const VideoCodec codec_;
    const int fps_;
    std::atomic<std::uint64_t> first_{0};
    std::atomic<std::uint32_t> boot_{0};
};

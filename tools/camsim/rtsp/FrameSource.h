#pragma once
#include "FrameRenderer.h"
#include "GstOwners.h"
#include "StreamTap.h"

#include <gst/app/gstappsrc.h>

#include <cstdint>
#include <memory>
#include <optional>

struct Camera;

// What camera shows now, as frame `number` of a stream: where its head
// points, its imaging values, the motion in its scene and the clock.
FrameState liveFrameState(Camera& camera, std::uint64_t number);

// Feeds one playing stream: each time its appsrc asks, draws the next frame
// of the camera's view as the camera has it now and pushes it, stamped with
// its place in the stream. The sinks of the RTSP server keep to the clock,
// so frames are drawn at the stream's rate and only while it plays. It also
// carries the camera's current encoder quality to the encoder, and holds the
// camera's scene while it plays.
class FrameSource {
public:
    // With `stallAfterSeconds`, the stream stops after that many seconds of
    // frames: the appsrc waits, the sessions stay open.
    FrameSource(Camera& camera, std::size_t profile, VideoCodec codec, GObjectPtr<GstElement> encoder,
                int stallAfterSeconds = 0);
    ~FrameSource();
    FrameSource(const FrameSource&) = delete;
    FrameSource& operator=(const FrameSource&) = delete;

    // Sets `source` (an appsrc) to raw frames of the profile and feeds it from
    // a FrameSource it owns from now on.
    static void attach(GstElement* source, Camera& camera, std::size_t profile, VideoCodec codec,
                       GObjectPtr<GstElement> encoder, int stallAfterSeconds = 0);

private:
    static void needData(GstAppSrc* source, guint length, gpointer self);
    void push(GstAppSrc* source);
    // Draws frames of this size from now on.
    void resize(int width, int height);
    void followSize(GstAppSrc* source);
    // The fault-free state of the next frame, or the one a freeze holds.
    FrameState nextState(CameraFaults::Clock::time_point now);

    Camera& camera_;
    const std::size_t profile_;
    std::unique_ptr<FrameRenderer> renderer_;
    int width_ = 0, height_ = 0;
    GObjectPtr<GstElement> encoder_;
    // Frames travel in a few buffers used over and over: a fresh buffer a
    // frame would cost an allocation and its page faults every time.
    GObjectPtr<GstBufferPool> buffers_;
    int appliedKbps_ = 0;
    std::uint64_t frame_ = 0;
    std::uint64_t lastFrame_ = 0; // 0: none
    std::shared_ptr<StreamTap> tap_;
    std::uint64_t first_ = 0; // the camera's frame number of frame 0
    bool silent_ = false;
    std::uint64_t silenceFrom_ = 0; // the first frame of the silence under way
    std::optional<FrameState> last_, frozen_;
};

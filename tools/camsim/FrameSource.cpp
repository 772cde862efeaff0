/*
 * Feeds one stream's appsrc with rendered frames, one for each call of needData. Each push first
 * brings the encoder's bit rate up to date, then renders the camera's current position and copies
 * the picture into a pooled buffer. Settings and head position are read from the shared Camera, so
 * changes made through the ONVIF services show from the next frame on.
 */
#include "FrameSource.h"

#include "Camera.h"
#include "Scene.h"

#include <ctime>

// The stall time becomes a frame count: 10 seconds at 25 frames per second stop after frames 0 to
// 249. Zero seconds gives 0, which push() takes as no limit.
FrameSource::FrameSource(Camera& camera, const Scene& scene, std::size_t profile, GObjectPtr<GstElement> encoder,
                         int stallAfterSeconds)
    : camera_(camera), profile_(profile),
      renderer_(scene, camera.name, StreamProfiles[profile].width, StreamProfiles[profile].height),
      encoder_(std::move(encoder)), buffers_(gst_buffer_pool_new()),
      lastFrame_(static_cast<std::uint64_t>(stallAfterSeconds) * static_cast<std::uint64_t>(StreamProfiles[profile].fps))
{
    const StreamProfile& stream = StreamProfiles[profile];
    GstStructure* config = gst_buffer_pool_get_config(buffers_.get());
    // An I420 frame holds a full luma plane and two quarter-size chroma planes, hence 3 / 2 bytes
    // per pixel: 1280 x 720 needs 1,382,400. The pool starts with 2 buffers and has no upper
    // limit.
    gst_buffer_pool_config_set_params(config, nullptr, static_cast<guint>(stream.width * stream.height * 3 / 2), 2, 0);
    // Takes ownership of config, and must come before activation, since an active pool refuses a
    // new configuration.
    gst_buffer_pool_set_config(buffers_.get(), config);
    gst_buffer_pool_set_active(buffers_.get(), TRUE);
}

FrameSource::~FrameSource()
{
    gst_buffer_pool_set_active(buffers_.get(), FALSE);
}

void FrameSource::needData(GstAppSrc* source, guint, gpointer self)
{
    static_cast<FrameSource*>(self)->push(source);
}

void FrameSource::push(GstAppSrc* source)
{
    if (lastFrame_ != 0 && frame_ >= lastFrame_)
        return; // stalled: the appsrc waits for a frame that never comes
    const int kbps = camera_.encoders.bitrateKbps(profile_);
    if (kbps != appliedKbps_) {
        g_object_set(encoder_.get(), "bitrate", static_cast<guint>(kbps), nullptr);
        appliedKbps_ = kbps;
    }
    const I420Image& frame = renderer_.render(camera_.ptz.position(), std::time(nullptr), frame_);
    GstBuffer* buffer = nullptr;
    if (gst_buffer_pool_acquire_buffer(buffers_.get(), &buffer, nullptr) != GST_FLOW_OK)
        return; // the pool is being shut down with the stream
    gst_buffer_fill(buffer, 0, frame.data(), frame.size());
    const int fps = StreamProfiles[profile_].fps;
    // Timestamps follow from the frame number, not from the wall clock or a running sum, so
    // rounding does not build up: frame 50 at 25 frames per second lies at exactly 2 seconds.
    GST_BUFFER_PTS(buffer) = gst_util_uint64_scale(frame_, GST_SECOND, static_cast<guint64>(fps));
    GST_BUFFER_DURATION(buffer) = gst_util_uint64_scale(1, GST_SECOND, static_cast<guint64>(fps));
    ++frame_;
    gst_app_src_push_buffer(source, buffer); // takes the buffer
}

#include "FrameSource.h"

#include "Camera.h"
#include "Scene.h"

#include <ctime>

FrameSource::FrameSource(Camera& camera, const Scene& scene, std::size_t profile, GObjectPtr<GstElement> encoder)
    : camera_(camera), profile_(profile),
      renderer_(scene, camera.name, StreamProfiles[profile].width, StreamProfiles[profile].height),
      encoder_(std::move(encoder))
{
}

void FrameSource::needData(GstAppSrc* source, guint, gpointer self)
{
    static_cast<FrameSource*>(self)->push(source);
}

void FrameSource::push(GstAppSrc* source)
{
    const int kbps = camera_.encoders.bitrateKbps(profile_);
    if (kbps != appliedKbps_) {
        g_object_set(encoder_.get(), "bitrate", static_cast<guint>(kbps), nullptr);
        appliedKbps_ = kbps;
    }
    const I420Image& frame = renderer_.render(camera_.ptz.position(), std::time(nullptr), frame_);
    GstBuffer* buffer = gst_buffer_new_allocate(nullptr, frame.size(), nullptr);
    gst_buffer_fill(buffer, 0, frame.data(), frame.size());
    const int fps = StreamProfiles[profile_].fps;
    GST_BUFFER_PTS(buffer) = gst_util_uint64_scale(frame_, GST_SECOND, static_cast<guint64>(fps));
    GST_BUFFER_DURATION(buffer) = gst_util_uint64_scale(1, GST_SECOND, static_cast<guint64>(fps));
    ++frame_;
    gst_app_src_push_buffer(source, buffer); // takes the buffer
}

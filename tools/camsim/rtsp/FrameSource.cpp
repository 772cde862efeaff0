#include "FrameSource.h"

#include "Camera.h"
#include "TruthFile.h"

#include <gst/video/video.h>

#include <algorithm>
#include <ctime>

FrameState liveFrameState(Camera& camera, std::uint64_t number)
{
    return {camera.ptz.position(), std::time(nullptr) + camera.faults.clockShift().count(), number, camera.imaging.get(),
            camera.motion.progress(SceneMotion::Clock::now())};
}

FrameSource::FrameSource(Camera& camera, std::size_t profile, VideoCodec codec, GObjectPtr<GstElement> encoder,
                         int stallAfterSeconds)
    : camera_(camera), profile_(profile), encoder_(std::move(encoder)),
      lastFrame_(static_cast<std::uint64_t>(stallAfterSeconds)
                 * static_cast<std::uint64_t>(camera.streams.profiles[profile].fps))
{
    tap_ = StreamTap::attach(camera, profile, codec, encoder_.get());
    const StreamProfile& stream = camera.streams.profiles[profile];
    resize(stream.width, stream.height);
}

FrameSource::~FrameSource()
{
    gst_buffer_pool_set_active(buffers_.get(), FALSE);
}

void FrameSource::resize(int width, int height)
{
    renderer_ = std::make_unique<FrameRenderer>(camera_.scene.get(), camera_.name, width, height);
    if (buffers_)
        gst_buffer_pool_set_active(buffers_.get(), FALSE); // its buffers on their way out stay theirs
    buffers_.reset(gst_buffer_pool_new());
    GstStructure* config = gst_buffer_pool_get_config(buffers_.get());
    gst_buffer_pool_config_set_params(config, nullptr, static_cast<guint>(I420Image::bytes(width, height)), 2, 0);
    gst_buffer_pool_set_config(buffers_.get(), config);
    gst_buffer_pool_set_active(buffers_.get(), TRUE);
    width_ = width;
    height_ = height;
}

namespace {

GstCaps* frameCaps(int width, int height, int fps)
{
    return gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "I420", "width", G_TYPE_INT, width, "height",
                               G_TYPE_INT, height, "framerate", GST_TYPE_FRACTION, fps, 1, nullptr);
}

} // namespace

void FrameSource::attach(GstElement* source, Camera& camera, std::size_t profile, VideoCodec codec,
                         GObjectPtr<GstElement> encoder, int stallAfterSeconds)
{
    const StreamProfile& stream = camera.streams.profiles[profile];
    GstCaps* caps = frameCaps(stream.width, stream.height, stream.fps);
    g_object_set(source, "caps", caps, nullptr);
    gst_caps_unref(caps);
    GstAppSrcCallbacks callbacks{};
    callbacks.need_data = &FrameSource::needData;
    // The appsrc owns its FrameSource and deletes it with itself.
    gst_app_src_set_callbacks(GST_APP_SRC(source), &callbacks,
                              new FrameSource(camera, profile, codec, std::move(encoder), stallAfterSeconds),
                              [](gpointer frames) { delete static_cast<FrameSource*>(frames); });
}

void FrameSource::followSize(GstAppSrc* source)
{
    // A stream change gives the main profile another size for a while; the
    // encoder starts anew at it (new parameter sets) in the same session.
    const StreamProfile& stream = camera_.streams.profiles[profile_];
    const auto changed = profile_ == 0 ? camera_.faults.mainSize() : std::nullopt;
    const auto [width, height] = changed.value_or(std::pair{stream.width, stream.height});
    if (width == width_ && height == height_)
        return;
    resize(width, height);
    GstCaps* caps = frameCaps(width, height, stream.fps);
    gst_app_src_set_caps(source, caps);
    gst_caps_unref(caps);
}

void FrameSource::needData(GstAppSrc* source, guint, gpointer self)
{
    static_cast<FrameSource*>(self)->push(source);
}

FrameState FrameSource::nextState(CameraFaults::Clock::time_point now)
{
    const int fps = camera_.streams.profiles[profile_].fps;
    if (frame_ == 0) {
        first_ = camera_.faults.frameAt(fps, now);
        tap_->begin(first_, camera_.faults.boot());
    }
    // A silenced frame is still drawn and encoded, so the stream's timing
    // and count go on; the tap swallows it. The first frame after a silence
    // is a key frame, so a player picks up at once.
    const bool silent = camera_.faults.silent(now);
    if (silent) {
        tap_->silent.mark(frame_);
        if (!silent_)
            silenceFrom_ = first_ + frame_;
    } else if (silent_) {
        GObjectPtr<GstPad> out(gst_element_get_static_pad(encoder_.get(), "src"));
        gst_pad_send_event(out.get(), gst_video_event_new_upstream_force_key_unit(GST_CLOCK_TIME_NONE, TRUE, 0));
        if (camera_.faults.truth)
            camera_.faults.truth->silence(camera_.index, camera_.streams.profiles[profile_].token, silenceFrom_,
                                          first_ + frame_ - 1);
    }
    silent_ = silent;
    if (camera_.faults.frozen(now) && last_) {
        if (!frozen_)
            frozen_ = last_;
        return *frozen_;
    }
    frozen_.reset();
    last_ = liveFrameState(camera_, first_ + frame_);
    return *last_;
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
    followSize(source);
    GstBuffer* buffer = nullptr;
    if (gst_buffer_pool_acquire_buffer(buffers_.get(), &buffer, nullptr) != GST_FLOW_OK)
        return; // the pool is being shut down with the stream
    const StreamProfile& stream = camera_.streams.profiles[profile_];
    GstMapInfo map;
    if (!gst_buffer_map(buffer, &map, GST_MAP_WRITE)) {
        gst_buffer_unref(buffer);
        return;
    }
    // Drawn straight into the buffer that goes out: no copy of the frame.
    I420Image frame(width_, height_, map.data);
    renderer_->render(nextState(CameraFaults::Clock::now()), frame);
    gst_buffer_unmap(buffer, &map);
    const int fps = stream.fps;
    GST_BUFFER_PTS(buffer) = gst_util_uint64_scale(frame_, GST_SECOND, static_cast<guint64>(fps));
    GST_BUFFER_DURATION(buffer) = gst_util_uint64_scale(1, GST_SECOND, static_cast<guint64>(fps));
    ++frame_;
    if (silent_) {
        // Nothing of a silenced frame reaches the sinks that keep the
        // stream to the clock: it is held here until it is due instead.
        const GstClockTime now = gst_element_get_current_running_time(GST_ELEMENT(source));
        if (GST_CLOCK_TIME_IS_VALID(now) && GST_BUFFER_PTS(buffer) > now)
            g_usleep(std::min<GstClockTime>(GST_BUFFER_PTS(buffer) - now, GST_SECOND) / GST_USECOND);
    }
    gst_app_src_push_buffer(source, buffer); // takes the buffer
}

/*
 * Plays an RTSP stream through a GStreamer pipeline and hands out its decoded pictures as packed
 * RGB. The constructor builds and starts the pipeline; after that, next() and ended() each
 * alternate a look at the bus with a short pull from the sink, in the caller's thread. The end of
 * the stream is remembered once seen, so later calls return at once. Encoded bytes are counted on
 * a GStreamer thread, through an atomic that the caller may read meanwhile.
 */
#include "RtspViewer.h"

#include <gst/app/gstappsink.h>
#include <gst/video/video.h>

#include <algorithm>
#include <stdexcept>

Rgb Picture::at(int x, int y) const
{
    // Three bytes a pixel, row after row: in a picture 640 wide, (2, 1) starts at (640 + 2) * 3 =
    // 1926. The caller keeps x and y inside the picture; nothing checks them here.
    const std::size_t offset = (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 3;
    return {rgb[offset], rgb[offset + 1], rgb[offset + 2]};
}

Rgb Picture::mean(int x, int y, int radius) const
{
    long sums[3] = {0, 0, 0}, count = 0;
    for (int dy = -radius; dy <= radius; ++dy)
        for (int dx = -radius; dx <= radius; ++dx) {
            // Points outside are moved to the nearest edge, so edge pixels weigh more: at (0, 0)
            // with radius 1, four of the nine samples are the corner pixel. The picture must not
            // be empty, nor the radius negative.
            const int px = std::clamp(x + dx, 0, width - 1), py = std::clamp(y + dy, 0, height - 1);
            const Rgb colour = at(px, py);
            sums[0] += colour.r, sums[1] += colour.g, sums[2] += colour.b, ++count;
        }
    return {static_cast<std::uint8_t>(sums[0] / count), static_cast<std::uint8_t>(sums[1] / count),
            static_cast<std::uint8_t>(sums[2] / count)};
}

RtspViewer::RtspViewer(const std::string& uri, const std::string& user, const std::string& password)
{
    GError* error = nullptr;
    // The sink keeps two pictures and drops the oldest when full, so a slow reader gets recent
    // ones; sync=false hands them over as decoded, without waiting for the clock.
    pipeline_ = gst_parse_launch("rtspsrc name=source protocols=tcp latency=0 ! rtph264depay name=depay ! avdec_h264 "
                                 "! videoconvert ! video/x-raw,format=RGB ! appsink name=sink max-buffers=2 drop=true "
                                 "sync=false",
                                 &error);
    if (!pipeline_) {
        const std::string message = error ? error->message : "unknown";
        g_clear_error(&error);
        throw std::runtime_error("cannot build the viewer: " + message);
    }
    GstElement* source = gst_bin_get_by_name(GST_BIN(pipeline_), "source");
    // Set as properties, not written into the pipeline text, so no character of the address or
    // password is read as pipeline syntax.
    g_object_set(source, "location", uri.c_str(), "user-id", user.c_str(), "user-pw", password.c_str(), nullptr);
    gst_object_unref(source);
    GstElement* depay = gst_bin_get_by_name(GST_BIN(pipeline_), "depay");
    GstPad* pad = gst_element_get_static_pad(depay, "src");
    // Counts on the depayloader's output, before decoding. The probe holds the address of bytes_,
    // so this object must not move while the pipeline runs.
    gst_pad_add_probe(
        pad, GST_PAD_PROBE_TYPE_BUFFER,
        [](GstPad*, GstPadProbeInfo* info, gpointer bytes) {
            static_cast<std::atomic<std::uint64_t>*>(bytes)->fetch_add(gst_buffer_get_size(GST_PAD_PROBE_INFO_BUFFER(info)));
            return GST_PAD_PROBE_OK;
        },
        &bytes_, nullptr);
    gst_object_unref(pad);
    gst_object_unref(depay);
    sink_ = gst_bin_get_by_name(GST_BIN(pipeline_), "sink");
    // Connecting and logging in go on after this returns; a refusal shows up later as an error on
    // the bus.
    gst_element_set_state(pipeline_, GST_STATE_PLAYING);
}

RtspViewer::~RtspViewer()
{
    // Stops the streaming threads first, so the probe cannot touch bytes_ once the object is gone.
    gst_element_set_state(pipeline_, GST_STATE_NULL);
    gst_object_unref(sink_);
    gst_object_unref(pipeline_);
}

// Popping removes the message from the bus, so ended_ must keep the fact for later calls. A plain
// end of stream leaves error_ empty.
bool RtspViewer::checkBus(GstClockTime wait)
{
    GstBus* bus = gst_element_get_bus(pipeline_);
    GstMessage* message =
        gst_bus_timed_pop_filtered(bus, wait, static_cast<GstMessageType>(GST_MESSAGE_ERROR | GST_MESSAGE_EOS));
    gst_object_unref(bus);
    if (!message)
        return ended_;
    if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
        GError* error = nullptr;
        gst_message_parse_error(message, &error, nullptr);
        error_ = error ? error->message : "unknown error";
        g_clear_error(&error);
    }
    gst_message_unref(message);
    ended_ = true;
    return true;
}

std::optional<Picture> RtspViewer::next(std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!checkBus(0)) {
        const auto left = deadline - std::chrono::steady_clock::now();
        if (left <= std::chrono::milliseconds(0))
            return std::nullopt;
        // Waits in slices of at most 100 ms so that an error on the bus is noticed soon: 250 ms
        // left is waited as 100, 100 and 50.
        const GstClockTime slice = std::min<GstClockTime>(
            std::chrono::duration_cast<std::chrono::nanoseconds>(left).count(), 100 * GST_MSECOND);
        GstSample* sample = gst_app_sink_try_pull_sample(GST_APP_SINK(sink_), slice);
        if (!sample)
            continue;
        GstVideoInfo info;
        gst_video_info_from_caps(&info, gst_sample_get_caps(sample));
        GstVideoFrame frame;
        Picture picture{GST_VIDEO_INFO_WIDTH(&info), GST_VIDEO_INFO_HEIGHT(&info), {}};
        if (gst_video_frame_map(&frame, &info, gst_sample_get_buffer(sample), GST_MAP_READ)) {
            const auto* data = static_cast<const std::uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&frame, 0));
            const int stride = GST_VIDEO_FRAME_PLANE_STRIDE(&frame, 0);
            // Rows in the buffer may be padded, so each is copied alone: at width 322 a row has
            // 966 bytes of pixels in a stride of 968.
            for (int row = 0; row < picture.height; ++row)
                picture.rgb.insert(picture.rgb.end(), data + row * stride, data + row * stride + picture.width * 3);
            gst_video_frame_unmap(&frame);
        }
        gst_sample_unref(sample);
        return picture;
    }
    return std::nullopt;
}

bool RtspViewer::ended(std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!checkBus(0)) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        // Keep taking pictures so the pipeline does not stall on a full sink.
        if (GstSample* sample = gst_app_sink_try_pull_sample(GST_APP_SINK(sink_), 100 * GST_MSECOND))
            gst_sample_unref(sample);
    }
    return true;
}

/*
 * Puts a frame stamp into encoded access units as they leave the encoder. attach() hangs a probe
 * on the encoder's source pad, and pass() turns a buffer's running time into a frame index, drops
 * the buffer if a silence took that index, and otherwise swaps in a stamped copy made by
 * spliced(). The index counts from the frame given to begin(), which therefore has to come before
 * the first buffer for the stamps to be right.
 */
#include "StreamTap.h"

#include "Camera.h"
#include "TruthFile.h"

#include <cstring>

std::shared_ptr<StreamTap> StreamTap::attach(Camera& camera, std::size_t profile, VideoCodec codec,
                                             GstElement* encoder)
{
    auto tap = std::make_shared<StreamTap>(camera, profile, codec);
    GstPad* pad = gst_element_get_static_pad(encoder, "src");
    // The probe owns a heap copy of the shared pointer, deleted along with the probe, so the tap
    // outlives the caller's pointer while the pad can still call it.
    gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_BUFFER, passing, new std::shared_ptr<StreamTap>(tap),
                      [](gpointer held) { delete static_cast<std::shared_ptr<StreamTap>*>(held); });
    gst_object_unref(pad);
    return tap;
}

StreamTap::StreamTap(Camera& camera, std::size_t profile, VideoCodec codec)
    : camera_(camera), profile_(profile), codec_(codec), fps_(camera.streams.profiles[profile].fps)
{
}

void StreamTap::begin(std::uint64_t first, std::uint32_t boot)
{
    first_ = first;
    boot_ = boot;
}

GstBuffer* spliced(GstBuffer* unit, const GstMapInfo& mapped, std::size_t at, std::size_t replaced,
                   const std::string& bytes)
{
    // With 1000 bytes, `at` 30, nothing replaced and 50 new bytes, the copy has 1050: 30 old, 50
    // new, then the other 970.
    GstBuffer* out = gst_buffer_new_allocate(nullptr, mapped.size - replaced + bytes.size(), nullptr);
    GstMapInfo into;
    gst_buffer_map(out, &into, GST_MAP_WRITE);
    std::memcpy(into.data, mapped.data, at);
    std::memcpy(into.data + at, bytes.data(), bytes.size());
    std::memcpy(into.data + at + bytes.size(), mapped.data + at + replaced, mapped.size - at - replaced);
    gst_buffer_unmap(out, &into);
    // Metadata only: copying the memory as well would append the old bytes after the new ones.
    gst_buffer_copy_into(out, unit, GST_BUFFER_COPY_METADATA, 0, static_cast<gsize>(-1));
    return out;
}

GstPadProbeReturn StreamTap::passing(GstPad* pad, GstPadProbeInfo* info, gpointer self)
{
    return (*static_cast<std::shared_ptr<StreamTap>*>(self))->pass(pad, info);
}

GstPadProbeReturn StreamTap::pass(GstPad* pad, GstPadProbeInfo* info)
{
    GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
    // The encoder shifts its timestamps (and its segment with them); the
    // running time is the frame's place in the stream as it was drawn.
    GstEvent* event = gst_pad_get_sticky_event(pad, GST_EVENT_SEGMENT, 0);
    if (!event)
        return GST_PAD_PROBE_OK;
    const GstSegment* segment = nullptr;
    gst_event_parse_segment(event, &segment);
    const GstClockTime running = gst_segment_to_running_time(segment, GST_FORMAT_TIME, GST_BUFFER_PTS(buffer));
    gst_event_unref(event);
    if (!GST_CLOCK_TIME_IS_VALID(running))
        return GST_PAD_PROBE_OK;
    // Rounding matters: at 30 fps frame 1 is stamped 33333333 ns, which scales to just under 1 and
    // would truncate to frame 0.
    const std::uint64_t index = gst_util_uint64_scale_round(running, static_cast<guint64>(fps_), GST_SECOND);
    if (silent.take(index))
        return GST_PAD_PROBE_DROP;

    FrameStamp stamp;
    stamp.camera = static_cast<std::uint16_t>(camera_.number);
    stamp.profile = static_cast<std::uint8_t>(profile_);
    stamp.fps = static_cast<std::uint8_t>(fps_);
    stamp.boot = boot_;
    stamp.frame = first_ + index;
    stamp.clockMs = camera_.faults.truth ? camera_.faults.truth->clockMs()
                                         : std::chrono::duration_cast<std::chrono::milliseconds>(
                                               std::chrono::system_clock::now().time_since_epoch())
                                               .count();
    const std::string sei = frameStampNal(codec_, stamp);

    GstMapInfo map;
    if (!gst_buffer_map(buffer, &map, GST_MAP_READ))
        return GST_PAD_PROBE_OK;
    GstBuffer* stamped = spliced(buffer, map, firstPictureOffset(codec_, map.data, map.size), 0, sei);
    gst_buffer_unmap(buffer, &map);
    // The probe now owns the reference the pad was passing on, so the old buffer is released here
    // and the copy takes its place in the probe info.
    gst_buffer_unref(buffer);
    GST_PAD_PROBE_INFO_DATA(info) = stamped;
    camera_.faults.lastSent[profile_] = static_cast<std::int64_t>(stamp.frame);
    return GST_PAD_PROBE_OK;
}

/*
 * Keeps recent coded pictures and the newest decoded one, and writes clips from them. The
 * pipeline's threads feed SessionEvidence; startClip replays the ring into a new ClipWriter and
 * coded then adds each picture that follows, both under the same lock, so none is lost or doubled
 * where they meet. stopClip and fullPicture take what they need under the lock and do the long
 * work after it, so the stream is not held up.
 */
#include "GstEvidence.h"

#include "Failure.h"

#include <gst/app/gstappsrc.h>

#include <cstring>

void CodedRing::push(GstBuffer* buffer, Clock::time_point at)
{
    const bool key = !GST_BUFFER_FLAG_IS_SET(buffer, GST_BUFFER_FLAG_DELTA_UNIT);
    // A clip starts at a key frame: pictures before the first are of no use.
    if (pictures_.empty() && !key)
        return;
    const std::size_t bytes = gst_buffer_get_size(buffer);
    pictures_.push_back({BufferRef(gst_buffer_ref(buffer)), at, key, bytes});
    bytes_ += bytes;
    // The oldest key frame still needed is the newest one at least the span old.
    const Clock::time_point cut = at - span_;
    // With a span of 10 s, key frames at 0, 4 and 8 s and a push at 15 s, the cut is 5 s: start
    // ends on the key frame of 4 s and what is before it goes. With no later key frame as old as
    // the cut, start stays 0 and nothing goes.
    std::size_t start = 0;
    for (std::size_t i = 1; i < pictures_.size() && pictures_[i].at <= cut; ++i)
        if (pictures_[i].key)
            start = i;
    for (; start > 0; --start)
        dropFront();
    // Leaves the ring empty or with a key frame in front. Once it is empty, the check at the top
    // turns pictures away until the next key frame.
    while (bytes_ > maxBytes_ && !pictures_.empty()) {
        dropFront();
        while (!pictures_.empty() && !pictures_.front().key)
            dropFront();
    }
}

void CodedRing::dropFront()
{
    // Needs a picture in the ring. Its size is read before pop_front destroys the entry and
    // releases its reference.
    bytes_ -= pictures_.front().bytes;
    pictures_.pop_front();
}

void CodedRing::clear()
{
    pictures_.clear();
    bytes_ = 0;
}

std::vector<BufferRef> CodedRing::pictures() const
{
    std::vector<BufferRef> copies;
    copies.reserve(pictures_.size());
    for (const Kept& kept : pictures_)
        copies.emplace_back(gst_buffer_ref(kept.buffer.get()));
    return copies;
}

namespace {

GstElement* made(GstElement* pipeline, const char* factory)
{
    GstElement* element = gst_element_factory_make(factory, nullptr);
    if (!element)
        throw Failure(std::string("GStreamer has no element ") + factory + ": is its plugin package installed?");
    // The bin takes the element over, so releasing the pipeline frees it even when a later element
    // is missing.
    gst_bin_add(GST_BIN(pipeline), element);
    return element;
}

} // namespace

ClipWriter::ClipWriter(const std::string& file, GstCaps* caps, std::chrono::nanoseconds maximum)
    : maximum_(static_cast<GstClockTime>(maximum.count()))
{
    const GstStructure* structure = caps ? gst_caps_get_structure(caps, 0) : nullptr;
    // Never null, as g_str_equal needs a string.
    const char* media = structure ? gst_structure_get_name(structure) : "";
    const char* parser = g_str_equal(media, "video/x-h264") ? "h264parse"
        : g_str_equal(media, "video/x-h265")                ? "h265parse"
                                                            : nullptr;
    if (!parser)
        throw Failure(std::string("a clip is written from H.264 or H.265 only, not ") + (*media ? media : "nothing"));
    pipeline_ = gst_pipeline_new("clip");
    try {
        source_ = made(pipeline_, "appsrc");
        GstElement* parse = made(pipeline_, parser);
        GstElement* mux = made(pipeline_, "matroskamux");
        GstElement* sink = made(pipeline_, "filesink");
        // Buffers pushed later carry no caps, so the source must know them beforehand. A max-bytes
        // of 0 lifts its queue limit, as a whole ring may arrive in one burst.
        g_object_set(source_, "caps", caps, "format", GST_FORMAT_TIME, "max-bytes", guint64{0}, nullptr);
        g_object_set(sink, "location", file.c_str(), nullptr);
        if (!gst_element_link_many(source_, parse, mux, sink, nullptr))
            throw Failure("the clip's pipeline does not link");
        if (gst_element_set_state(pipeline_, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE)
            throw Failure("the clip cannot be written to " + file);
    } catch (...) {
        // A constructor that throws gets no destructor call, so the pipeline is stopped and
        // released here.
        gst_element_set_state(pipeline_, GST_STATE_NULL);
        gst_object_unref(pipeline_);
        throw;
    }
}

ClipWriter::~ClipWriter()
{
    try {
        finish();
    } catch (const Failure&) {
        // Told to whoever called finish(); a writer that goes with its session says nothing.
    }
    // finish() has set the pipeline to NULL whether or not it threw, as must be done before the
    // last reference goes.
    gst_object_unref(pipeline_);
}

void ClipWriter::push(GstBuffer* buffer)
{
    // Decode time comes first because presentation times can jump back and forth when pictures are
    // reordered.
    const GstClockTime dts = GST_BUFFER_DTS_OR_PTS(buffer);
    if (!GST_CLOCK_TIME_IS_VALID(dts))
        return;
    if (!GST_CLOCK_TIME_IS_VALID(base_))
        base_ = dts;
    // The times are unsigned: without the first test, an earlier picture's difference would wrap
    // to a huge value.
    if (dts < base_ || dts - base_ > maximum_)
        return;
    // A new buffer of the same memory, its times from the clip's start.
    GstBuffer* shifted = gst_buffer_copy(buffer);
    // With a base of 5.00 s, a DTS of 5.04 and a PTS of 5.12 become 0.04 and 0.12. A PTS before
    // the base becomes 0 instead of wrapping.
    if (GST_BUFFER_PTS_IS_VALID(shifted))
        GST_BUFFER_PTS(shifted) = GST_BUFFER_PTS(shifted) > base_ ? GST_BUFFER_PTS(shifted) - base_ : 0;
    // Needs no such clamp: a valid DTS is the dts already tested against the base.
    if (GST_BUFFER_DTS_IS_VALID(shifted))
        GST_BUFFER_DTS(shifted) = GST_BUFFER_DTS(shifted) - base_;
    // Takes over the reference to shifted, so it is not released here.
    gst_app_src_push_buffer(GST_APP_SRC(source_), shifted);
}

void ClipWriter::finish()
{
    if (finished_)
        return;
    // Set before the wait, so that after a failure the destructor does not wait again.
    finished_ = true;
    gst_app_src_end_of_stream(GST_APP_SRC(source_));
    GstBus* bus = gst_element_get_bus(pipeline_);
    // An error posted while the clip was being written still waits on the bus and is found here;
    // other messages are discarded. Null means the time ran out.
    GstMessage* message = gst_bus_timed_pop_filtered(bus, 10 * GST_SECOND,
                                                     static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    gst_object_unref(bus);
    std::string why;
    if (!message) {
        why = "the clip's file was not closed within 10 s";
    } else if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
        GError* error = nullptr;
        gst_message_parse_error(message, &error, nullptr);
        why = std::string("the clip could not be written: ") + (error ? error->message : "unknown cause");
        if (error)
            g_error_free(error);
    }
    if (message)
        gst_message_unref(message);
    // Comes before the throw, so a failed clip's pipeline is stopped too.
    gst_element_set_state(pipeline_, GST_STATE_NULL);
    if (!why.empty())
        throw Failure(why);
}

VideoFrame fullPictureOf(GstBuffer* buffer, const GstVideoInfo& info)
{
    GstVideoInfo out;
    gst_video_info_set_format(&out, GST_VIDEO_FORMAT_BGRx, static_cast<guint>(GST_VIDEO_INFO_WIDTH(&info)),
                              static_cast<guint>(GST_VIDEO_INFO_HEIGHT(&info)));
    // The converter changes the format only: the rate and the pixels' aspect stay.
    out.fps_n = info.fps_n;
    out.fps_d = info.fps_d;
    out.par_n = info.par_n;
    out.par_d = info.par_d;
    auto pixels = std::make_shared<std::vector<std::uint8_t>>(GST_VIDEO_INFO_SIZE(&out));
    GstVideoFrame from;
    if (!gst_video_frame_map(&from, const_cast<GstVideoInfo*>(&info), buffer, GST_MAP_READ))
        return {};
    // Wraps the vector's memory without owning it, so the converter writes straight into pixels;
    // the vector must outlive this buffer.
    GstBuffer* target = gst_buffer_new_wrapped_full(GST_MEMORY_FLAG_PHYSICALLY_CONTIGUOUS, pixels->data(),
                                                    pixels->size(), 0, pixels->size(), nullptr, nullptr);
    GstVideoFrame to;
    const bool mapped = gst_video_frame_map(&to, &out, target, GST_MAP_WRITE);
    GstVideoConverter* converter =
        mapped ? gst_video_converter_new(const_cast<GstVideoInfo*>(&info), &out, nullptr) : nullptr;
    if (converter) {
        gst_video_converter_frame(converter, &from, &to);
        gst_video_converter_free(converter);
    }
    if (mapped)
        gst_video_frame_unmap(&to);
    gst_video_frame_unmap(&from);
    gst_buffer_unref(target);
    if (!converter)
        return {};
    const int width = GST_VIDEO_INFO_WIDTH(&out);
    const int height = GST_VIDEO_INFO_HEIGHT(&out);
    // The frame shares ownership of the vector its pixel pointer leads into. The picture is not
    // scaled, so the stream's size at the end equals its own.
    return VideoFrame{width, height, static_cast<int>(GST_VIDEO_INFO_PLANE_STRIDE(&out, 0)), pixels->data(), pixels,
                      width, height};
}

SessionEvidence::~SessionEvidence()
{
    // Runs the writer's finish(), which can wait up to 10 s and whose failure is dropped.
    clip_.reset();
    if (codedCaps_)
        gst_caps_unref(codedCaps_);
}

void SessionEvidence::coded(GstPad* pad, GstBuffer* buffer)
{
    const auto now = CodedRing::Clock::now();
    GstCaps* caps = gst_pad_get_current_caps(pad);
    const std::lock_guard lock(guard_);
    // A stream that changes its format (a camera's new encoder settings)
    // starts the ring anew: the older pictures do not fit the new format.
    if (caps && (!codedCaps_ || !gst_caps_is_equal(caps, codedCaps_))) {
        if (codedCaps_)
            gst_caps_unref(codedCaps_);
        // The reference from gst_pad_get_current_caps moves into codedCaps_; caps equal to those
        // kept are released below.
        codedCaps_ = caps;
        ring_.clear();
    } else if (caps) {
        gst_caps_unref(caps);
    }
    ring_.push(buffer, now);
    if (clip_)
        clip_->push(buffer);
}

void SessionEvidence::decodedFormat(const GstVideoInfo& info)
{
    const std::lock_guard lock(guard_);
    decodedInfo_ = info;
    decodedKnown_ = true;
    // The older picture must not be read with the new format. Until the next one arrives,
    // fullPicture returns an empty frame.
    decoded_.reset();
}

void SessionEvidence::decoded(GstBuffer* buffer)
{
    // Declared before the lock and so destroyed after it, which is what lets the older picture go
    // outside.
    BufferRef newest(gst_buffer_ref(buffer));
    const std::lock_guard lock(guard_);
    decoded_.swap(newest); // the older picture is let go after the lock
}

VideoFrame SessionEvidence::fullPicture()
{
    BufferRef picture;
    GstVideoInfo info;
    {
        const std::lock_guard lock(guard_);
        if (!decoded_ || !decodedKnown_)
            return {};
        // A reference of its own keeps the picture alive while decoded() replaces it; the format
        // is copied under the same lock so that the two match.
        picture.reset(gst_buffer_ref(decoded_.get()));
        info = decodedInfo_;
    }
    return fullPictureOf(picture.get(), info);
}

void SessionEvidence::keepCoded(std::chrono::seconds span)
{
    const std::lock_guard lock(guard_);
    // Drops nothing by itself: the next push applies the new span.
    ring_.setSpan(span);
}

void SessionEvidence::startClip(const std::string& file)
{
    const std::lock_guard lock(guard_);
    if (clip_)
        throw Failure("a clip is being written already");
    // Also the case after a change of format, until a key frame refills the ring.
    if (!codedCaps_ || ring_.size() == 0)
        throw Failure("no picture has come from the camera yet");
    // Held locally until the ring is replayed: if the writer throws, clip_ stays null and
    // recording() stays false.
    auto clip = std::make_unique<ClipWriter>(file, codedCaps_, StreamSession::MaximumClip);
    for (const BufferRef& picture : ring_.pictures())
        clip->push(picture.get());
    clip_ = std::move(clip);
}

void SessionEvidence::stopClip()
{
    std::unique_ptr<ClipWriter> clip;
    {
        const std::lock_guard lock(guard_);
        // From here coded() no longer reaches this clip, so nothing is pushed while it finishes,
        // and a new clip can already be started.
        clip = std::move(clip_);
    }
    if (clip)
        clip->finish();
}

bool SessionEvidence::recording() const
{
    const std::lock_guard lock(guard_);
    return clip_ != nullptr;
}

/*
 * Turns a recording into frame stamps by running one GStreamer pipeline per file and pulling its
 * samples on the calling thread. One route parses the compressed video and looks for a stamp in
 * each access unit; the other decodes to grey pictures and reads the number drawn in them. Both
 * leave the sink unlinked at first, and the pad-added handler joins the first fitting stream to it
 * while pullAll waits. Results of a folder's files gather in one RecordingFrames, and a file that
 * fails throws, so the frames gathered before it are lost with it.
 */
#include "RecordingReader.h"

#include "GstOwners.h"

#include "PictureCounter.h"

#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/video/video.h>

#include <algorithm>
#include <filesystem>

namespace {

// The text of an error message, which it takes.
std::string errorText(GstMessage* message)
{
    GError* error = nullptr;
    gst_message_parse_error(message, &error, nullptr);
    std::string text = error ? error->message : "unknown error";
    g_clear_error(&error);
    gst_message_unref(message);
    return text;
}

// Plays `pipeline` to its end, handing every sample of `sink` to `take`;
// throws for an error that stopped it.
template <typename Take>
void pullAll(const std::string& file, GstElement* pipeline, GstElement* sink, Take&& take)
{
    if (gst_element_set_state(pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE)
        throw UnreadableRecording(file + ": cannot be opened");
    // Pulled until the end of the stream; an error ends it too, so each
    // wait is short and the bus is looked at between them.
    GObjectPtr<GstBus> bus(gst_element_get_bus(pipeline));
    std::string failure;
    bool any = false;
    while (true) {
        // A null sample means either the end or 100 ms without one, so the end is asked for
        // separately before the bus is.
        GstSample* sample = gst_app_sink_try_pull_sample(GST_APP_SINK(sink), 100 * GST_MSECOND);
        if (!sample) {
            if (gst_app_sink_is_eos(GST_APP_SINK(sink)))
                break;
            if (GstMessage* message = gst_bus_pop_filtered(bus.get(), GST_MESSAGE_ERROR)) {
                failure = errorText(message);
                break;
            }
            continue;
        }
        any = true;
        take(sample);
        gst_sample_unref(sample);
    }
    // An error after the last frame (a file cut short) is an error too.
    if (GstMessage* message = failure.empty() ? gst_bus_pop_filtered(bus.get(), GST_MESSAGE_ERROR) : nullptr)
        failure = errorText(message);
    // Stopped before the throws below, since GStreamer wants a pipeline in the NULL state before
    // its last reference goes.
    gst_element_set_state(pipeline, GST_STATE_NULL);
    if (!failure.empty())
        throw UnreadableRecording(file + ": " + failure);
    if (!any)
        throw UnreadableRecording(file + ": no H.264 or H.265 video");
}

// filesrc ! `middle` ! appsink with `caps`; `link` joins middle's pad when it comes.
struct Pipeline {
    GObjectPtr<GstElement> pipeline;
    // Borrowed, as is sink: the pipeline's bin owns both, so they are good only while pipeline
    // lives.
    GstElement* middle;
    GstElement* sink;
};

Pipeline pipelineFor(const std::string& file, const char* middle, const char* caps)
{
    GstElement* pipeline = gst_pipeline_new("audit");
    GstElement* source = gst_element_factory_make("filesrc", nullptr);
    GstElement* between = gst_element_factory_make(middle, nullptr);
    GstElement* sink = gst_element_factory_make("appsink", nullptr);
    if (!pipeline || !source || !between || !sink)
        throw UnreadableRecording(std::string("GStreamer lacks filesrc, ") + middle + " or appsink");
    Pipeline made{GObjectPtr<GstElement>(pipeline), between, sink};
    g_object_set(source, "location", file.c_str(), nullptr);
    GstCaps* wanted = gst_caps_from_string(caps);
    // Without sync the frames come as fast as they can be read rather than at playing speed; with
    // 64 samples waiting the sink holds the stream back, so a long file does not fill memory.
    g_object_set(sink, "caps", wanted, "sync", FALSE, "max-buffers", 64u, nullptr);
    gst_caps_unref(wanted);
    gst_bin_add_many(GST_BIN(pipeline), source, between, sink, nullptr);
    // Only this half can be linked now, because parsebin and decodebin make their output pads once
    // they have seen what the file holds.
    gst_element_link(source, between);
    return made;
}

// The name of a pad's media type.
bool padIs(GstPad* pad, const char* prefix)
{
    // A new pad may have no fixed caps yet; what it could carry is asked for then, and only the
    // first structure is judged.
    GstCaps* caps = gst_pad_get_current_caps(pad);
    if (!caps)
        caps = gst_pad_query_caps(pad, nullptr);
    const GstStructure* format = gst_caps_is_empty(caps) ? nullptr : gst_caps_get_structure(caps, 0);
    const bool is = format && std::string(gst_structure_get_name(format)).rfind(prefix, 0) == 0;
    gst_caps_unref(caps);
    return is;
}

// Puts `element` between `pad` and the sink, once: for the first stream of its kind.
void linkThrough(GstPad* pad, GstElement* sink, const char* element)
{
    GObjectPtr<GstPad> in(gst_element_get_static_pad(sink, "sink"));
    // A linked sink means an earlier stream took it, so a second video track is left out.
    if (gst_pad_is_linked(in.get()))
        return;
    GstElement* between = gst_element_factory_make(element, nullptr);
    gst_bin_add(GST_BIN(GST_ELEMENT_PARENT(sink)), between);
    gst_element_link(between, sink);
    // The new element starts stopped inside a running pipeline; it is brought to the pipeline's
    // state before the pad is joined, or the first data would meet an element that refuses it.
    gst_element_sync_state_with_parent(between);
    GObjectPtr<GstPad> betweenIn(gst_element_get_static_pad(between, "sink"));
    gst_pad_link(pad, betweenIn.get());
}

void readFile(const std::string& file, RecordingFrames& frames)
{
    // Whole access units with start codes, whichever container held them.
    Pipeline made = pipelineFor(file, "parsebin",
                                "video/x-h264,stream-format=byte-stream,alignment=au;"
                                "video/x-h265,stream-format=byte-stream,alignment=au");
    // The first H.264 or H.265 stream goes through a parser of its own (to
    // start codes) to the sink; anything else stays unlinked.
    g_signal_connect(made.middle, "pad-added", G_CALLBACK(+[](GstElement*, GstPad* pad, gpointer sink) {
                         if (padIs(pad, "video/x-h264"))
                             linkThrough(pad, GST_ELEMENT(sink), "h264parse");
                         else if (padIs(pad, "video/x-h265"))
                             linkThrough(pad, GST_ELEMENT(sink), "h265parse");
                     }),
                     made.sink);
    pullAll(file, made.pipeline.get(), made.sink, [&](GstSample* sample) {
        // The two codecs have different unit headers, so the sample's caps decide which one the
        // search is told.
        bool h265 = false;
        if (const GstCaps* got = gst_sample_get_caps(sample))
            h265 = gst_structure_has_name(gst_caps_get_structure(got, 0), "video/x-h265");
        GstBuffer* buffer = gst_sample_get_buffer(sample);
        GstMapInfo map;
        if (!buffer || !gst_buffer_map(buffer, &map, GST_MAP_READ))
            return;
        if (auto stamp = findFrameStamp(h265 ? VideoCodec::H265 : VideoCodec::H264, map.data, map.size))
            frames.stamps.push_back(*stamp);
        else
            ++frames.unstamped;
        gst_buffer_unmap(buffer, &map);
    });
}

void readPictures(const std::string& file, int camera, RecordingFrames& frames, std::uint32_t& boot)
{
    // In GRAY8 plane 0 is the whole picture, one luma byte a pixel, so the counter is read without
    // touching colour.
    Pipeline made = pipelineFor(file, "decodebin", "video/x-raw,format=GRAY8");
    g_signal_connect(made.middle, "pad-added", G_CALLBACK(+[](GstElement*, GstPad* pad, gpointer sink) {
                         if (padIs(pad, "video/x-raw"))
                             linkThrough(pad, GST_ELEMENT(sink), "videoconvert");
                     }),
                     made.sink);
    pullAll(file, made.pipeline.get(), made.sink, [&](GstSample* sample) {
        GstVideoInfo info;
        GstVideoFrame frame;
        if (!gst_video_info_from_caps(&info, gst_sample_get_caps(sample))
            || !gst_video_frame_map(&frame, &info, gst_sample_get_buffer(sample), GST_MAP_READ))
            return;
        const auto number = readPictureCounter(static_cast<const std::uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&frame, 0)),
                                               GST_VIDEO_INFO_WIDTH(&info), GST_VIDEO_INFO_HEIGHT(&info),
                                               GST_VIDEO_FRAME_PLANE_STRIDE(&frame, 0));
        gst_video_frame_unmap(&frame);
        if (!number) {
            ++frames.unstamped;
            return;
        }
        // Whole frames a second, rounded down: 30000/1001 gives 29, and an unknown rate of 0/1
        // gives 0.
        const int fps = GST_VIDEO_INFO_FPS_D(&info) > 0 ? GST_VIDEO_INFO_FPS_N(&info) / GST_VIDEO_INFO_FPS_D(&info) : 0;
        // At 25 fps the margin is 50 frames: after frame 1000, 950 is taken as a step back in the
        // same boot and 949 as a reboot. It is added to the new number, since taking it from a
        // small unsigned last frame would wrap. The last stamp may come from the file before, so a
        // reboot between two segments is noticed too.
        if (!frames.stamps.empty() && *number + 2 * static_cast<std::uint64_t>(std::max(fps, 1)) < frames.stamps.back().frame)
            ++boot; // the count started again: a reboot
        FrameStamp stamp;
        stamp.camera = static_cast<std::uint16_t>(camera);
        stamp.fps = static_cast<std::uint8_t>(std::clamp(fps, 0, 255));
        stamp.boot = boot;
        stamp.frame = *number;
        frames.stamps.push_back(stamp);
    });
}

// The files of a recording: the file, or a folder's files in name order.
std::vector<std::string> recordingFiles(const std::string& path)
{
    std::error_code error;
    std::vector<std::string> files;
    if (std::filesystem::is_directory(path, error)) {
        for (const auto& entry : std::filesystem::directory_iterator(path, error))
            if (entry.is_regular_file())
                files.push_back(entry.path().string());
        // A folder is listed in no set order. The sort is by characters, so seg10 comes before
        // seg2 unless the numbers are padded.
        std::sort(files.begin(), files.end());
        if (files.empty())
            throw UnreadableRecording(path + ": an empty folder");
    } else if (std::filesystem::is_regular_file(path, error))
        files.push_back(path);
    else
        throw UnreadableRecording(path + ": no such file or folder");
    return files;
}

} // namespace

RecordingFrames readRecording(const std::string& path)
{
    RecordingFrames frames;
    for (const std::string& file : recordingFiles(path))
        readFile(file, frames);
    return frames;
}

RecordingFrames readRecordingPictures(const std::string& path, int camera)
{
    RecordingFrames frames;
    std::uint32_t boot = 1;
    for (const std::string& file : recordingFiles(path))
        readPictures(file, camera, frames, boot);
    return frames;
}

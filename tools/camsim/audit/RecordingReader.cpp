#include "RecordingReader.h"

#include "GstOwners.h"

#include <gst/app/gstappsink.h>
#include <gst/gst.h>

#include <algorithm>
#include <filesystem>

namespace {

// Whole access units with start codes, whichever container held them.
constexpr const char* WantedCaps = "video/x-h264,stream-format=byte-stream,alignment=au;"
                                   "video/x-h265,stream-format=byte-stream,alignment=au";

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

void readFile(const std::string& file, RecordingFrames& frames)
{
    GstElement* pipeline = gst_pipeline_new("audit");
    GstElement* source = gst_element_factory_make("filesrc", nullptr);
    GstElement* parse = gst_element_factory_make("parsebin", nullptr);
    GstElement* sink = gst_element_factory_make("appsink", nullptr);
    if (!pipeline || !source || !parse || !sink)
        throw UnreadableRecording("GStreamer lacks filesrc, parsebin or appsink");
    GObjectPtr<GstElement> owned(pipeline);
    g_object_set(source, "location", file.c_str(), nullptr);
    GstCaps* caps = gst_caps_from_string(WantedCaps);
    g_object_set(sink, "caps", caps, "sync", FALSE, "max-buffers", 64u, nullptr);
    gst_caps_unref(caps);
    gst_bin_add_many(GST_BIN(pipeline), source, parse, sink, nullptr);
    gst_element_link(source, parse);
    // The first H.264 or H.265 stream goes through a parser of its own (to
    // start codes) to the sink; anything else stays unlinked.
    g_signal_connect(parse, "pad-added", G_CALLBACK(+[](GstElement* parsebin, GstPad* pad, gpointer sink) {
                         GObjectPtr<GstPad> in(gst_element_get_static_pad(GST_ELEMENT(sink), "sink"));
                         GstCaps* caps = gst_pad_get_current_caps(pad);
                         if (!caps)
                             caps = gst_pad_query_caps(pad, nullptr);
                         const GstStructure* format = gst_caps_get_structure(caps, 0);
                         const char* parser = !format                                          ? nullptr
                             : gst_structure_has_name(format, "video/x-h264")                  ? "h264parse"
                             : gst_structure_has_name(format, "video/x-h265")                  ? "h265parse"
                                                                                               : nullptr;
                         gst_caps_unref(caps);
                         if (!parser || gst_pad_is_linked(in.get()))
                             return;
                         GstElement* element = gst_element_factory_make(parser, nullptr);
                         gst_bin_add(GST_BIN(GST_ELEMENT_PARENT(parsebin)), element);
                         gst_element_link(element, GST_ELEMENT(sink));
                         gst_element_sync_state_with_parent(element);
                         GObjectPtr<GstPad> parserIn(gst_element_get_static_pad(element, "sink"));
                         gst_pad_link(pad, parserIn.get());
                     }),
                     sink);

    if (gst_element_set_state(pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE)
        throw UnreadableRecording(file + ": cannot be opened");
    std::size_t before = frames.stamps.size() + frames.unstamped;
    bool h265 = false;
    std::string failure;
    // Pulled until the end of the stream; an error ends it too, so each
    // wait is short and the bus is looked at between them.
    GObjectPtr<GstBus> bus(gst_element_get_bus(pipeline));
    while (true) {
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
        if (const GstCaps* got = gst_sample_get_caps(sample))
            h265 = gst_structure_has_name(gst_caps_get_structure(got, 0), "video/x-h265");
        GstBuffer* buffer = gst_sample_get_buffer(sample);
        GstMapInfo map;
        if (buffer && gst_buffer_map(buffer, &map, GST_MAP_READ)) {
            if (auto stamp = findFrameStamp(h265 ? VideoCodec::H265 : VideoCodec::H264, map.data, map.size))
                frames.stamps.push_back(*stamp);
            else
                ++frames.unstamped;
            gst_buffer_unmap(buffer, &map);
        }
        gst_sample_unref(sample);
    }
    // An error after the last frame (a file cut short) is an error too.
    if (GstMessage* message = failure.empty() ? gst_bus_pop_filtered(bus.get(), GST_MESSAGE_ERROR) : nullptr)
        failure = errorText(message);
    gst_element_set_state(pipeline, GST_STATE_NULL);
    if (!failure.empty())
        throw UnreadableRecording(file + ": " + failure);
    if (frames.stamps.size() + frames.unstamped == before)
        throw UnreadableRecording(file + ": no H.264 or H.265 video");
}

} // namespace

RecordingFrames readRecording(const std::string& path)
{
    std::error_code error;
    std::vector<std::string> files;
    if (std::filesystem::is_directory(path, error)) {
        for (const auto& entry : std::filesystem::directory_iterator(path, error))
            if (entry.is_regular_file())
                files.push_back(entry.path().string());
        std::sort(files.begin(), files.end());
        if (files.empty())
            throw UnreadableRecording(path + ": an empty folder");
    } else if (std::filesystem::is_regular_file(path, error))
        files.push_back(path);
    else
        throw UnreadableRecording(path + ": no such file or folder");
    RecordingFrames frames;
    for (const std::string& file : files)
        readFile(file, frames);
    return frames;
}

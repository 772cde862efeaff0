// The floor of camsim's streaming cost: raw I420 frames read from a file and
// encoded by the encoder described on the command line into a fakesink, at
// the frames' own rate as a live stream encodes them (an encoder fed as fast
// as it goes keeps its caches warm from frame to frame, which no camera's
// encoder does). Prints the processor time spent from the first encoded
// frame's arrival to the end, the frames after the first ("cpu_us N frames
// M"), and exits 0 when it ran to the end.
// Usage: camsim_encode_baseline FILE WIDTH HEIGHT FPS ENCODER_DESCRIPTION
#include <gst/gst.h>

#include <sys/resource.h>

#include <cstdio>
#include <string>

namespace {

long long processorMicroseconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000000LL + usage.ru_utime.tv_usec + usage.ru_stime.tv_usec;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 6) {
        std::fprintf(stderr, "usage: %s FILE WIDTH HEIGHT FPS ENCODER_DESCRIPTION\n", argv[0]);
        return 2;
    }
    gst_init(nullptr, nullptr);
    const std::string description = std::string("filesrc location=\"") + argv[1] + "\" ! rawvideoparse format=i420 width="
        + argv[2] + " height=" + argv[3] + " framerate=" + argv[4] + "/1 ! " + argv[5]
        + " ! fakesink name=sink signal-handoffs=true sync=true";
    GError* error = nullptr;
    GstElement* pipeline = gst_parse_launch(description.c_str(), &error);
    if (!pipeline) {
        std::fprintf(stderr, "cannot build %s: %s\n", description.c_str(), error ? error->message : "?");
        return 1;
    }
    // From the first frame on, as camsim's side is measured: the cost of
    // setting up a pipeline is not the cost of a stream.
    struct Count {
        long long start = 0;
        long long frames = 0;
    } count;
    GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline), "sink");
    g_signal_connect(sink, "handoff", G_CALLBACK(+[](GstElement*, GstBuffer*, GstPad*, gpointer data) {
                         auto* counted = static_cast<Count*>(data);
                         if (counted->frames++ == 0)
                             counted->start = processorMicroseconds();
                     }),
                     &count);
    gst_object_unref(sink);
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    GstBus* bus = gst_element_get_bus(pipeline);
    GstMessage* message =
        gst_bus_timed_pop_filtered(bus, GST_CLOCK_TIME_NONE, static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    const bool ended = GST_MESSAGE_TYPE(message) == GST_MESSAGE_EOS;
    gst_message_unref(message);
    gst_object_unref(bus);
    const long long used = processorMicroseconds() - count.start;
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    gst_deinit();
    if (!ended) {
        std::fprintf(stderr, "the encoding failed\n");
        return 1;
    }
    std::printf("cpu_us %lld frames %lld\n", used, count.frames - 1);
    return 0;
}

// The floor of the streaming player: the same decoding and scaling to the
// player's place, in a program of its own: RTSP source, decoder, scaler to
// WIDTH x HEIGHT, conversion to the window's 32-bit format, each frame taken
// from the application sink and let go, the sink dropping rather than
// queueing, as the player's. The account's password comes on standard
// input, never on the command line. It first plays one frame to load its
// plugins, as the player has done before it is measured, says "warm" and
// waits for a line; then prints the time from the pipeline's creation to its
// first decoded frame, the processor time from that frame to the last, and
// the frames after the first: "first_ms X cpu_us Y frames N"; exits 0 when
// FRAMES frames came after the first.
// Usage: player_pipeline_baseline URI ACCOUNT FRAMES WIDTH HEIGHT < password, go
#include <gst/app/gstappsink.h>
#include <gst/gst.h>

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

namespace {

long long processorMicroseconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000000LL + usage.ru_utime.tv_usec + usage.ru_stime.tv_usec;
}

struct Count {
    long long wanted = 0;
    long long frames = 0;
    long long firstProcessor = 0;
    long long lastProcessor = 0;
    std::chrono::steady_clock::time_point firstAt;
    GMutex mutex;
    GCond done;
};

GstFlowReturn taken(GstAppSink* sink, gpointer data)
{
    GstSample* sample = gst_app_sink_pull_sample(sink);
    if (!sample)
        return GST_FLOW_OK;
    GstMapInfo map;
    if (gst_buffer_map(gst_sample_get_buffer(sample), &map, GST_MAP_READ))
        gst_buffer_unmap(gst_sample_get_buffer(sample), &map);
    gst_sample_unref(sample);
    auto* count = static_cast<Count*>(data);
    g_mutex_lock(&count->mutex);
    if (count->frames++ == 0) {
        count->firstAt = std::chrono::steady_clock::now();
        count->firstProcessor = processorMicroseconds();
    }
    if (count->frames == count->wanted + 1) {
        count->lastProcessor = processorMicroseconds();
        g_cond_signal(&count->done);
    }
    g_mutex_unlock(&count->mutex);
    return GST_FLOW_OK;
}

struct Session {
    double firstMs = 0;       // from the pipeline's creation to its first frame
    long long cpuUs = 0;      // from that frame to the last one wanted
    bool complete = false;
};

// Plays `uri` until `wanted` frames came after the first.
Session play(const char* uri, const char* account, const std::string& password, long long wanted,
             const std::string& size)
{
    Count count;
    count.wanted = wanted;
    g_mutex_init(&count.mutex);
    g_cond_init(&count.done);
    const auto start = std::chrono::steady_clock::now();
    GError* error = nullptr;
    const std::string description = "rtspsrc name=source protocols=tcp latency=0 ! decodebin ! videoscale ! "
                                    "video/x-raw," + size + ",pixel-aspect-ratio=1/1 ! videoconvert ! "
                                    "video/x-raw,format=BGRx ! appsink name=sink max-buffers=1 drop=true sync=false";
    GstElement* pipeline = gst_parse_launch(description.c_str(), &error);
    if (!pipeline) {
        std::fprintf(stderr, "cannot build the pipeline: %s\n", error ? error->message : "?");
        return {};
    }
    GstElement* source = gst_bin_get_by_name(GST_BIN(pipeline), "source");
    g_object_set(source, "location", uri, "user-id", account, "user-pw", password.c_str(), nullptr);
    gst_object_unref(source);
    GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline), "sink");
    GstAppSinkCallbacks callbacks{};
    callbacks.new_sample = &taken;
    gst_app_sink_set_callbacks(GST_APP_SINK(sink), &callbacks, &count, nullptr);
    gst_object_unref(sink);
    gst_element_set_state(pipeline, GST_STATE_PLAYING);

    const gint64 deadline = g_get_monotonic_time() + G_TIME_SPAN_SECOND * (wanted / 5 + 20);
    g_mutex_lock(&count.mutex);
    while (count.frames <= wanted && g_cond_wait_until(&count.done, &count.mutex, deadline)) {
    }
    Session session;
    session.complete = count.frames > wanted;
    session.cpuUs = count.lastProcessor - count.firstProcessor;
    session.firstMs = std::chrono::duration<double, std::milli>(count.firstAt - start).count();
    if (!session.complete)
        std::fprintf(stderr, "the stream brought %lld of %lld frames\n", count.frames, wanted + 1);
    g_mutex_unlock(&count.mutex);
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    g_cond_clear(&count.done);
    g_mutex_clear(&count.mutex);
    return session;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 6) {
        std::fprintf(stderr, "usage: %s URI ACCOUNT FRAMES WIDTH HEIGHT < password\n", argv[0]);
        return 2;
    }
    const std::string size = std::string("width=") + argv[4] + ",height=" + argv[5];
    std::string password, go;
    std::getline(std::cin, password);
    gst_init(nullptr, nullptr);
    // Warm, as the player is after its first camera: plugins loaded.
    if (!play(argv[1], argv[2], password, 0, size).complete)
        return 1;
    std::printf("warm\n");
    std::fflush(stdout);
    std::getline(std::cin, go);
    const Session session = play(argv[1], argv[2], password, std::atoll(argv[3]), size);
    gst_deinit();
    if (!session.complete)
        return 1;
    std::printf("first_ms %.3f cpu_us %lld frames %s\n", session.firstMs, session.cpuUs, argv[3]);
    return 0;
}

// One stream of camsim's main profile (640x480, 25 frames/s), played for a
// fixed number of frames while the head pans: camsim's processor time for it
// (drawing the whole view every frame, the encoder, RTSP and RTP) against
// the floor, an encoder with the settings written out below encoding frames
// of the same scene with the head panning the same way (written once by
// camsim --write-frames --pan-speed) into a fakesink at the same rate, in a
// program of its own. Each side is measured from its first frame on, over
// the same number of frames: the cost of streaming, not of setting up a
// session. Both sides run in turn in one run; the ratio is of their medians.
// Either side failing fails the run.
#include "CamsimProcess.h"
#include "ChildProgram.h"
#include "HeadStatus.h"
#include "OnvifRequest.h"
#include "RatioReport.h"

#include <gst/gst.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <stdexcept>
#include <vector>

namespace {

// The main profile, and the encoder a camera of its kind would run: low
// latency, fastest preset, one thread, a key frame a second, 960 kbit/s.
constexpr int Width = 640, Height = 480, Fps = 25;
constexpr const char* Encoder =
    "x264enc tune=zerolatency speed-preset=ultrafast threads=1 key-int-max=25 bitrate=960";
// The head crosses a tenth of its range a second, from the left end.
constexpr const char* PanSpeed = "0.1";

const int Frames = benchSmoke() ? 50 : 300; // twelve seconds of the main profile, after the first frame
const int Runs = benchSmoke() ? 1 : 5;

// Turns camera 1's head to the left end and sets it panning right at
// PanSpeed: the view is drawn anew every frame from then on.
void startPanning(int onvifPort)
{
    const auto call = [&](const std::string& operation) {
        if (onvifCall(onvifPort, PtzService, operation).status != 200)
            throw std::runtime_error("camsim refused " + operation);
    };
    call("<tptz:AbsoluteMove><tptz:ProfileToken>main</tptz:ProfileToken><tptz:Position><tt:PanTilt x=\"-1\" "
         "y=\"0\"/><tt:Zoom x=\"0\"/></tptz:Position><tptz:Speed><tt:PanTilt x=\"1\" y=\"1\"/><tt:Zoom x=\"1\"/>"
         "</tptz:Speed></tptz:AbsoluteMove>");
    if (!waitForHead(onvifPort, [](const HeadStatus& head) { return !head.moving && head.position.pan <= -0.999; }))
        throw std::runtime_error("camsim's head did not come to rest at the left end");
    call(std::string("<tptz:ContinuousMove><tptz:ProfileToken>main</tptz:ProfileToken><tptz:Velocity><tt:PanTilt x=\"")
         + PanSpeed + "\" y=\"0\"/></tptz:Velocity><tptz:Timeout>PT60S</tptz:Timeout></tptz:ContinuousMove>");
}

// Plays `uri` until `frames` frames (access units) have arrived after the
// first; camsim's processor time meanwhile.
std::optional<double> streamOnce(const std::string& uri, pid_t camsim, int frames)
{
    waitUntilIdle(camsim);
    GstElement* pipeline = gst_parse_launch("rtspsrc name=source protocols=udp latency=0 ! rtph264depay ! "
                                            "video/x-h264,alignment=au ! fakesink name=sink signal-handoffs=true",
                                            nullptr);
    GstElement* source = gst_bin_get_by_name(GST_BIN(pipeline), "source");
    g_object_set(source, "location", uri.c_str(), "user-id", "root", "user-pw", "wren", nullptr);
    gst_object_unref(source);
    struct Count {
        int frames = 0;
        pid_t camsim;
        double first = 0; // camsim's processor time when the first frame came
        GMutex mutex;
        GCond arrived;
    } count;
    count.camsim = camsim;
    g_mutex_init(&count.mutex);
    g_cond_init(&count.arrived);
    GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline), "sink");
    g_signal_connect(sink, "handoff", G_CALLBACK(+[](GstElement*, GstBuffer*, GstPad*, gpointer data) {
                         auto* counted = static_cast<Count*>(data);
                         g_mutex_lock(&counted->mutex);
                         if (counted->frames++ == 0)
                             counted->first = processorMs(counted->camsim);
                         g_cond_signal(&counted->arrived);
                         g_mutex_unlock(&counted->mutex);
                     }),
                     &count);
    gst_object_unref(sink);

    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    const gint64 deadline = g_get_monotonic_time() + G_TIME_SPAN_SECOND * (3 * frames / Fps + 20);
    g_mutex_lock(&count.mutex);
    while (count.frames < frames + 1 && g_cond_wait_until(&count.arrived, &count.mutex, deadline)) {
    }
    const bool complete = count.frames >= frames + 1;
    const double used = processorMs(camsim) - count.first;
    g_mutex_unlock(&count.mutex);
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    g_cond_clear(&count.arrived);
    g_mutex_clear(&count.mutex);
    if (!complete) {
        std::fprintf(stderr, "the stream brought %d of %d frames\n", count.frames, frames + 1);
        return std::nullopt;
    }
    return used;
}

// The baseline program on the recorded frames; the processor time it reports.
std::optional<double> encodeOnce(const std::string& file)
{
    const ChildRun run = runChild(
        {ENCODE_BASELINE_PATH, file, std::to_string(Width), std::to_string(Height), std::to_string(Fps), Encoder});
    long long microseconds = 0, encoded = 0;
    if (!run.succeeded || std::sscanf(run.out.c_str(), "cpu_us %lld frames %lld", &microseconds, &encoded) != 2
        || encoded != Frames) {
        std::fprintf(stderr, "the baseline failed: %s\n", run.out.c_str());
        return std::nullopt;
    }
    return static_cast<double>(microseconds) / 1000.0;
}

} // namespace

int main()
{
    stayOnThisProcessor(); // camsim, the player and the baseline on one processor
    gst_init(nullptr, nullptr);
    const std::string frames =
        (std::filesystem::temp_directory_path() / ("camsim-bench-" + std::to_string(getpid()) + ".i420")).string();
    int status = 1;
    try {
        const auto written = CamsimProcess::run(
            {"--write-frames", frames, "--frames", std::to_string(Frames + 1), "--pan-speed", PanSpeed});
        if (written.status != 0)
            throw std::runtime_error("camsim --write-frames failed: " + written.err);
        CamsimProcess camsim(1);
        std::vector<double> ours, baseline;
        for (int run = 0; run < Runs; ++run) {
            // Alternate which side goes first, so neither always follows the other.
            for (int side = 0; side < 2; ++side) {
                const bool oursNow = (side == 0) == (run % 2 == 0);
                if (oursNow)
                    startPanning(camsim.onvifPort());
                const auto used = oursNow ? streamOnce(camsim.camera(0).mainUri, camsim.pid(), Frames) : encodeOnce(frames);
                if (!used)
                    throw std::runtime_error(oursNow ? "camsim's stream failed" : "the baseline failed");
                (oursNow ? ours : baseline).push_back(*used);
                std::printf("run %d %s: %.0f ms\n", run + 1, oursNow ? "camsim" : "encoder alone", *used);
            }
        }
        std::printf("frames measured per run: %d of %dx%d with the head panning, runs each: %d\n", Frames, Width,
                    Height, Runs);
        status = printRatio("camsim main stream processor time, head panning, against its encoder alone on frames "
                            "of the same pan",
                            median(ours), median(baseline), "ms", 1.1)
            ? 0
            : 1;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "camsim_bench: %s\n", error.what());
    }
    std::filesystem::remove(frames);
    gst_deinit();
    return status;
}

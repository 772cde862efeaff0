// The audit's reading of a long recording against the floor of reading its
// packets at all: camsim audit (demuxing and parsing, every access unit's
// frame stamp read, no decoding) and ffprobe -show_packets, each over the
// same ten-minute 640x480 recording, in turn, in one run. The recording is
// ffmpeg's -c copy of camsim's main stream for a few seconds, looped by
// ffmpeg (-stream_loop, -c copy) to ten minutes: the same packets a
// recorder keeps. Two figures: the audit against ffprobe (at most 2x), and
// the audit against the recording's own length (at least 20x faster than
// real time). In a smoke run the recording lasts a minute.
#include "CamsimProcess.h"
#include "ChildProgram.h"
#include "MonotonicClock.h"
#include "RatioReport.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const int RecordedSeconds = 6;
const int Loops = benchSmoke() ? 10 : 100; // 6 s x 100: ten minutes
const int Runs = benchSmoke() ? 1 : 5;

void mustRun(const std::vector<std::string>& args, const char* what)
{
    if (!runChild(args).succeeded)
        throw std::runtime_error(std::string(what) + " failed");
}

// Wall time of one run of `args`; throws when it fails.
double timed(const std::vector<std::string>& args, const char* what)
{
    const double start = monotonicMilliseconds();
    const ChildRun run = runChild(args);
    const double took = monotonicMilliseconds() - start;
    // The audit ends 1 when frames are missing: the loop's seams are gaps.
    if (!WIFEXITED(run.status) || WEXITSTATUS(run.status) > 1 || run.out.empty())
        throw std::runtime_error(std::string(what) + " failed");
    return took;
}

} // namespace

int main()
{
    stayOnThisProcessor(); // both sides on one processor
    const fs::path dir = fs::temp_directory_path() / ("camsim-audit-bench-" + std::to_string(getpid()));
    fs::create_directories(dir);
    const std::string shortRecording = (dir / "short.mkv").string(), recording = (dir / "long.mkv").string();
    int status = 1;
    try {
        {
            CamsimProcess camsim(1);
            const std::string uri = "rtsp://root:wren@" + camsim.camera(0).mainUri.substr(7);
            mustRun({"/usr/bin/ffmpeg", "-nostdin", "-loglevel", "error", "-rtsp_transport", "tcp", "-i", uri, "-c",
                     "copy", "-t", std::to_string(RecordedSeconds), "-y", shortRecording},
                    "recording camsim");
        }
        mustRun({"/usr/bin/ffmpeg", "-nostdin", "-loglevel", "error", "-stream_loop", std::to_string(Loops - 1), "-i",
                 shortRecording, "-c", "copy", "-y", recording},
                "looping the recording");
        std::vector<double> ours, baseline;
        for (int run = 0; run < Runs; ++run) {
            for (int side = 0; side < 2; ++side) {
                const bool oursNow = (side == 0) == (run % 2 == 0);
                const double took = oursNow ? timed({CAMSIM_PATH, "audit", recording}, "camsim audit")
                                            : timed({"/usr/bin/ffprobe", "-v", "error", "-show_packets", recording},
                                                    "ffprobe");
                (oursNow ? ours : baseline).push_back(took);
                std::printf("run %d %s: %.0f ms\n", run + 1, oursNow ? "camsim audit" : "ffprobe -show_packets", took);
            }
        }
        const double seconds = double(RecordedSeconds) * Loops;
        std::printf("recording: %.0f s of 640x480 at 25 frames/s, runs each: %d\n", seconds, Runs);
        const bool floor = printRatio("camsim audit of a recording, against ffprobe -show_packets over it",
                                      median(ours), median(baseline), "ms", 2.0);
        // At least 20 times faster than real time: at most 1/20 of the recording's length.
        const bool realTime = printRatio("camsim audit of a recording, against the recording's own length",
                                         median(ours), seconds * 1000, "ms", 1.0 / 20);
        status = floor && realTime ? 0 : 1;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "camsim_audit_bench: %s\n", error.what());
    }
    fs::remove_all(dir);
    return status;
}

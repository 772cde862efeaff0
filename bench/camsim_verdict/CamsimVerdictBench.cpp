// camsim verdict judging a recorder's hour with a site of 256 cameras, against
// the 10 s allowance. The log is written here, line for line as camsim
// writes it: each camera's clock asked and its profiles read, a pull every
// 2 s, a renewal every 50 s, a snapshot every 10 s, its stream cut and
// opened again every 10 minutes, and its subscription ended at the close.
// A smoke run judges 5 minutes of 16 cameras. A verdict that fails fails the
// run.
#include "ChildProgram.h"
#include "MonotonicClock.h"
#include "RatioReport.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Calls, snapshots and sessions all carry this one client address; subscription lines carry none.
constexpr const char* Client = "127.0.0.2";

// "2026-12-18T01:02:03.004Z" for `ms` after midnight.
std::string timeText(long long ms)
{
    char text[40];
    // The hour is not wrapped at 24, so `ms` has to stay within one day. For example 3,723,004
    // gives 1 hour, 62 % 60 = 2 minutes, 3723 % 60 = 3 seconds and 004 milliseconds.
    std::snprintf(text, sizeof text, "2026-12-18T%02lld:%02lld:%02lld.%03lldZ", ms / 3'600'000, ms / 60'000 % 60,
                  ms / 1000 % 60, ms % 1000);
    return text;
}

// Each method but close() appends one JSON object on a line of its own. Text goes in unescaped, so
// arguments must hold no quotes or backslashes.
class LogWriter {
public:
    // A failed open is not reported here: the stream stays in its failed state, later writes do
    // nothing, and close() returns false.
    explicit LogWriter(const std::string& file) : out_(file, std::ios::binary | std::ios::trunc) {}

    void call(long long ms, int camera, const char* service, const char* operation, const char* login)
    {
        out_ << "{\"time\":\"" << timeText(ms) << "\",\"camera\":" << camera << ",\"onvif\":\"" << service
             << "\",\"operation\":\"" << operation << "\",\"user\":\"root\",\"password\":\"***\",\"login\":\"" << login
             << "\",\"status\":200,\"fault\":\"\",\"client\":\"" << Client << "\",\"basic\":false}\n";
    }
    void subscription(long long ms, int camera, const char* change, long long termination)
    {
        // The termination is written in whole seconds: 60,997 ms becomes 00:01:00.997 at most, is
        // cut to 00:01:00, and the first 19 characters drop the fraction before the Z is added.
        out_ << "{\"time\":\"" << timeText(ms) << "\",\"camera\":" << camera << ",\"subscription\":1,\"change\":\""
             << change << "\",\"termination\":\"" << timeText(termination / 1000 * 1000).substr(0, 19) << "Z\"}\n";
    }
    void snapshot(long long ms, int camera)
    {
        out_ << "{\"time\":\"" << timeText(ms) << "\",\"camera\":" << camera
             << ",\"snapshot\":\"main\",\"client\":\"" << Client
             << "\",\"login\":\"digest\",\"status\":200,\"bytes\":23456,\"basic\":false}\n";
    }
    void session(long long ms, int camera, double seconds, const char* end)
    {
        char text[32];
        std::snprintf(text, sizeof text, "%.1f", seconds);
        out_ << "{\"time\":\"" << timeText(ms) << "\",\"rtsp\":\"/camera" << camera << "/main\",\"client\":\""
             << Client << "\",\"seconds\":" << text << ",\"end\":\"" << end << "\",\"back_channel\":false}\n";
    }
    bool close()
    {
        // Closing flushes what is still buffered, so a full disk may show only now; the check
        // after it also catches every earlier failure.
        out_.close();
        return !out_.fail();
    }

private:
    std::ofstream out_;
};

// Lines go out second by second and, within a second, by camera number, not by time: camera 1
// falls at 997 ms, camera 2 at 994 ms. As 997 and 1000 share no factor, up to 1000 cameras get
// different milliseconds.
void writeSite(const std::string& file, int cameras, int seconds)
{
    LogWriter log(file);
    for (int second = 0; second < seconds; ++second)
        for (int camera = 1; camera <= cameras; ++camera) {
            // Cameras spread over the second, each at its own millisecond.
            const long long ms = second * 1000LL + (camera * 997) % 1000;
            if (second == 0) {
                log.call(ms, camera, "device", "GetSystemDateAndTime", "none");
                log.call(ms, camera, "device", "GetServices", "token");
                log.call(ms, camera, "media", "GetProfiles", "token");
                log.call(ms, camera, "media", "GetStreamUri", "token");
                // The subscription runs for 60 s and the first renewal comes at second 49, so it
                // does not lapse in between.
                log.subscription(ms, camera, "created", ms + 60'000);
                log.call(ms, camera, "events", "CreatePullPointSubscription", "token");
            }
            if (second % 2 == 1)
                log.call(ms, camera, "events", "PullMessages", "token");
            if (second % 50 == 49) {
                log.subscription(ms, camera, "renewed", ms + 60'000);
                log.call(ms, camera, "events", "Renew", "token");
            }
            if (second % 10 == 5)
                log.snapshot(ms, camera);
            // Cuts fall at seconds 599, 1199 and so on to 2999 in the full hour. The last second
            // is left out because the teardown below ends that session; a 300 s smoke log has no
            // cut.
            if (second % 600 == 599 && second != seconds - 1)
                log.session(ms, camera, 599.0, "cut");
            if (second == seconds - 1) {
                log.subscription(ms, camera, "unsubscribed", ms + 60'000);
                log.call(ms, camera, "events", "Unsubscribe", "token");
                // The length counts from the last cut: 3599 % 600 + 0.5 gives 599.5 s, and a smoke
                // run gives 299.5 s.
                log.session(ms, camera, second % 600 + 0.5, "teardown");
            }
        }
    if (!log.close())
        throw std::runtime_error("cannot write the log " + file);
}

} // namespace

int main()
{
    const bool smoke = benchSmoke();
    const int cameras = smoke ? 16 : 256, seconds = smoke ? 300 : 3600, runs = smoke ? 1 : 3;
    // The process number in the name keeps runs at the same time from sharing a log.
    const std::string log =
        (std::filesystem::temp_directory_path() / ("camsim-verdict-bench-" + std::to_string(getpid()) + ".log"))
            .string();
    std::vector<double> times;
    long peakKiB = 0;
    try {
        // Written inside the try, so that a partly written log is removed as well.
        writeSite(log, cameras, seconds);
        std::printf("a log of %d s of %d cameras: %.1f MiB\n", seconds, cameras,
                    static_cast<double>(std::filesystem::file_size(log)) / (1 << 20));
        for (int run = 0; run < runs; ++run) {
            const ChildRun verdict = runChild({CAMSIM_PATH, "verdict", log});
            if (!verdict.succeeded)
                throw std::runtime_error("the verdict failed (status " + std::to_string(verdict.status) + "):\n"
                                         + verdict.out.substr(0, 2000));
            // Counted from the child's start until runChild has returned, so starting the process
            // is part of the time.
            times.push_back(monotonicMilliseconds() - verdict.startedMs);
            peakKiB = std::max(peakKiB, verdict.peakKiB);
            std::printf("run %d: judged in %.0f ms, %ld KiB at most\n", run + 1, times.back(), verdict.peakKiB);
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "camsim_verdict_bench: %s\n", error.what());
        std::filesystem::remove(log);
        return 1;
    }
    std::filesystem::remove(log);
    // With three runs the median keeps one slow run from deciding the result.
    const bool ok = printRatio("camsim verdict, " + std::to_string(seconds / 60) + " minutes of "
                                   + std::to_string(cameras) + " cameras, against the 10 s allowance",
                               median(times), 10'000, "ms", 1.0);
    return ok ? 0 : 1;
}

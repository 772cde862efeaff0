// camsim standing in for a small site, measured against camsim with one
// camera in the same run, the runs of each size taken in turn:
// - the time from starting camsim to every camera listening (its addresses
//   printed), 64 cameras against 1, and against the 2 s allowance;
// - the idle memory each camera adds (resident size of 256 idle cameras less
//   that of 1, over the 255 added), against the 1 MB allowance;
// - the threads of 256 idle cameras against those of 1: no thread per camera.
// A start that fails fails the run.
#include "CamsimProcess.h"
#include "ChildProgram.h"
#include "RatioReport.h"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <stdexcept>
#include <vector>

namespace {

struct Sample {
    double startMs;
    double residentKiB;
    double threads;
};

double statusField(pid_t pid, const std::string& field)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind(field + ":", 0) == 0)
            return std::stod(line.substr(field.size() + 1));
    throw std::runtime_error("no " + field + " for camsim");
}

Sample startCameras(int cameras)
{
    const auto start = std::chrono::steady_clock::now();
    CamsimProcess camsim(cameras); // returns once every camera's line is printed
    const std::chrono::duration<double, std::milli> listening = std::chrono::steady_clock::now() - start;
    return {listening.count(), statusField(camsim.pid(), "VmRSS"), statusField(camsim.pid(), "Threads")};
}

} // namespace

int main()
{
    const int runs = benchSmoke() ? 1 : 7;
    const std::vector<int> sizes{1, 64, 256};
    std::map<int, std::vector<Sample>> samples;
    try {
        for (int run = 0; run < runs; ++run) {
            // Each size in turn, starting from a different one each run.
            for (std::size_t i = 0; i < sizes.size(); ++i) {
                const int cameras = sizes[(i + static_cast<std::size_t>(run)) % sizes.size()];
                const Sample sample = startCameras(cameras);
                samples[cameras].push_back(sample);
                std::printf("run %d, %d cameras: listening after %.1f ms, %.0f KiB resident, %.0f threads\n", run + 1,
                            cameras, sample.startMs, sample.residentKiB, sample.threads);
            }
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "camsim_scale_bench: %s\n", error.what());
        return 1;
    }
    const auto medianOf = [&](int cameras, double Sample::*field) {
        std::vector<double> values;
        for (const Sample& sample : samples[cameras])
            values.push_back(sample.*field);
        return median(values);
    };
    const double one = medianOf(1, &Sample::startMs), many = medianOf(64, &Sample::startMs);
    const double perCameraKiB = (medianOf(256, &Sample::residentKiB) - medianOf(1, &Sample::residentKiB)) / 255;
    bool ok = printRatio("camsim listening after start, 64 cameras against 1", many, one, "ms", 2.0);
    ok = printRatio("camsim listening after start, 64 cameras, against the 2 s allowance", many, 2000, "ms", 1.0) && ok;
    ok = printRatio("camsim idle memory per camera (256 cameras against 1), against the 1 MiB allowance", perCameraKiB,
                    1024, "KiB", 1.0)
        && ok;
    ok = printRatio("camsim threads, 256 idle cameras against 1", medianOf(256, &Sample::threads),
                    medianOf(1, &Sample::threads), "threads", 1.0)
        && ok;
    return ok ? 0 : 1;
}

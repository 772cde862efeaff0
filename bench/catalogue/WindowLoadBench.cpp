// "Load Device" through the console window on catalogues of 10,000 and
// 100,000 devices: the time the window is busy, and the memory the load adds
// above the idle window (the window's own peak growth plus the reader child's
// peak). Each load runs in a fresh probe process, the sizes alternating; the
// medians are reported per size, so the growth with size shows. The targets
// apply to the largest catalogue; a probe that fails fails the run.
//
// Usage: catalogue_window_bench [runs per size]
#include "CatalogueFiles.h"
#include "ChildProgram.h"
#include "RatioReport.h"

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr int Sizes[] = {10000, 100000};
constexpr double TargetMs = 1000;
constexpr double TargetMB = 100;

struct Sample {
    double ms = 0;
    double consoleMB = 0; // the window's peak growth
    double readerMB = 0;  // the reader child's peak
    double total() const { return consoleMB + readerMB; }
};

double megabytes(long kib)
{
    return static_cast<double>(kib) * 1024 / 1e6;
}

std::optional<Sample> runProbe(const std::string& programFolder, const std::string& fileName, int devices)
{
    const ChildRun run = runChild({WINDOW_PROBE_PATH, programFolder, fileName, std::to_string(devices)});
    double ms = 0;
    long idleKiB = 0, peakKiB = 0, readerKiB = 0;
    if (!run.succeeded || std::sscanf(run.out.c_str(), "%lf %ld %ld %ld", &ms, &idleKiB, &peakKiB, &readerKiB) != 4) {
        std::fprintf(stderr, "the window probe failed on %d devices (status %d): \"%s\"\n", devices, run.status,
                     run.out.c_str());
        return std::nullopt;
    }
    return Sample{ms, megabytes(peakKiB - idleKiB), megabytes(readerKiB)};
}

} // namespace

int main(int argc, char* argv[])
{
    const int runs = argc > 1 ? std::stoi(argv[1]) : benchSmoke() ? 1 : 5;
    const ScratchDir root;
    const std::string programFolder = (root.path() / "bin").string();
    std::filesystem::create_directories(programFolder);
    std::filesystem::create_directories(root.path() / "DB");
    auto fileName = [](int devices) { return "Catalogue" + std::to_string(devices) + ".mdb"; };
    for (int devices : Sizes)
        writeAccessCatalogue(root.path() / "DB" / fileName(devices), manyDevices(devices));

    std::vector<std::vector<Sample>> samples(std::size(Sizes));
    for (int run = 0; run < runs; ++run)
        for (std::size_t size = 0; size < std::size(Sizes); ++size) {
            const auto sample = runProbe(programFolder, fileName(Sizes[size]), Sizes[size]);
            if (!sample)
                return 1;
            samples[size].push_back(*sample);
        }

    std::printf("runs per size: %d\n", runs);
    bool within = true;
    for (std::size_t size = 0; size < std::size(Sizes); ++size) {
        const double ms = median(samples[size], [](const Sample& a, const Sample& b) { return a.ms < b.ms; }).ms;
        const Sample memory = median(samples[size], [](const Sample& a, const Sample& b) { return a.total() < b.total(); });
        const bool targeted = Sizes[size] == Sizes[std::size(Sizes) - 1];
        within &= !targeted || (withinTarget(ms, TargetMs) && withinTarget(memory.total(), TargetMB));
        std::printf("Load Device, %d devices, through the window: %.0f ms, %.1f MB above the idle window (window "
                    "%.1f MB + reader %.1f MB), %.0f bytes a device",
                    Sizes[size], ms, memory.total(), memory.consoleMB, memory.readerMB,
                    memory.total() * 1e6 / Sizes[size]);
        if (targeted)
            std::printf(" (target <= %.0f ms: %s, <= %.0f MB: %s)", TargetMs, targetVerdict(ms, TargetMs).c_str(),
                        TargetMB, targetVerdict(memory.total(), TargetMB).c_str());
        std::printf("\n");
    }
    return within ? 0 : 1;
}

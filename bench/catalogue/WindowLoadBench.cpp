// "Load Device" through the console window on catalogues of 10,000 and
// 100,000 devices: the time the window is busy, and the memory the load adds
// above the idle window (the window's own peak growth plus the reader child's
// peak). Each load runs in a fresh probe process, the sizes alternating; the
// medians are reported per size, so the growth with size shows. The targets
// apply to the largest catalogue; a probe that fails fails the run.
//
// Usage: catalogue_window_bench [runs per size]
#include "CatalogueFiles.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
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
    int out[2];
    if (pipe(out) != 0)
        return std::nullopt;
    const std::string count = std::to_string(devices);
    const pid_t child = fork();
    if (child == 0) {
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        execl(WINDOW_PROBE_PATH, WINDOW_PROBE_PATH, programFolder.c_str(), fileName.c_str(), count.c_str(),
              static_cast<char*>(nullptr));
        _exit(127);
    }
    close(out[1]);
    std::string text;
    char buffer[256];
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<size_t>(n));
    close(out[0]);
    int status = 0;
    waitpid(child, &status, 0);
    double ms = 0;
    long idleKiB = 0, peakKiB = 0, readerKiB = 0;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0
        || std::sscanf(text.c_str(), "%lf %ld %ld %ld", &ms, &idleKiB, &peakKiB, &readerKiB) != 4) {
        std::fprintf(stderr, "the window probe failed on %d devices (status %d): \"%s\"\n", devices, status,
                     text.c_str());
        return std::nullopt;
    }
    return Sample{ms, megabytes(peakKiB - idleKiB), megabytes(readerKiB)};
}

template <typename T, typename Key>
T median(std::vector<T> values, Key key)
{
    std::sort(values.begin(), values.end(), [&](const T& a, const T& b) { return key(a) < key(b); });
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char* argv[])
{
    const int runs = argc > 1 ? std::stoi(argv[1]) : 5;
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
        const double ms = median(samples[size], [](const Sample& s) { return s.ms; }).ms;
        const Sample memory = median(samples[size], [](const Sample& s) { return s.total(); });
        const bool targeted = Sizes[size] == Sizes[std::size(Sizes) - 1];
        const bool ok = !targeted || (ms <= TargetMs && memory.total() <= TargetMB);
        within &= ok;
        std::printf("Load Device, %d devices, through the window: %.0f ms, %.1f MB above the idle window (window "
                    "%.1f MB + reader %.1f MB), %.0f bytes a device",
                    Sizes[size], ms, memory.total(), memory.consoleMB, memory.readerMB,
                    memory.total() * 1e6 / Sizes[size]);
        if (targeted)
            std::printf(" (target <= %.0f ms, <= %.0f MB) %s", TargetMs, TargetMB, ok ? "ok" : "OVER TARGET");
        std::printf("\n");
    }
    return within ? 0 : 1;
}

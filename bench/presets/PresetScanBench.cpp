// Scanning the preset block of a large configuration reply: a reply ten times
// longer may take at most eleven times as long.
#include "PresetBlockScanner.h"
#include "RatioReport.h"

#include <benchmark/benchmark.h>

#include <array>
#include <string>

namespace {

// A reply of about `bytes` bytes: configuration lines, then the preset block
// with the twenty named positions spread among lines that name none, and a
// blank line; the block takes half the reply.
std::string configurationReply(std::size_t bytes)
{
    const std::string setting = "video.channel.1.osd.text=Entrance gate east side\r\n";
    const std::string position = "{ pan=1200, tilt=-300, zoom=4, focus=auto, iris=auto, speed=5\r\n";
    std::string reply;
    reply.reserve(bytes + 4096);
    while (reply.size() < bytes / 2)
        reply += setting;
    reply += "<presets>\r\n";
    const std::size_t fillerPerName = (bytes / 2) / position.size() / 20;
    for (int name = 1; name <= 20; ++name) {
        for (std::size_t line = 0; line < fillerPerName; ++line)
            reply += position;
        reply += "{ pan=0, tilt=0, zoom=1 }," + std::string("Gate ") + std::to_string(name) + "\r\n";
    }
    reply += "\r\ntrailer=1\r\n";
    return reply;
}

void ScanPresetBlock(benchmark::State& state)
{
    const std::string reply = configurationReply(static_cast<std::size_t>(state.range(0)));
    std::array<std::string, 20> names;
    for (auto _ : state) {
        scanPresetBlock(reply, names);
        benchmark::DoNotOptimize(names);
    }
    if (names[19] != "Gate 20")
        state.SkipWithError("the scan missed the last name");
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}

constexpr std::int64_t OneMB = 1 << 20;

} // namespace

BENCHMARK(ScanPresetBlock)
    ->Arg(OneMB)
    ->Arg(10 * OneMB)
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(benchMinSeconds(0.1))
    ->Repetitions(benchRepetitions(25));

int main(int argc, char** argv)
{
    stayOnThisProcessor();
    return runBenchmarksWithRatios(argc, argv, {{"preset block scan, 10 MB reply against 1 MB", "ScanPresetBlock/10485760",
                                                 "ScanPresetBlock/1048576", 11.0}});
}

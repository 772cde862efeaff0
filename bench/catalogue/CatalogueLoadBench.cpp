// Loading a catalogue of 10,000 devices through the Jet back end (open the
// connection, run the catalogue query, read the eleven fields of every row
// as the console does), against the floor of the same reader: libmdb reading
// the same three tables in one process of its own (catalogue_read_floor,
// which times itself from mdb_open on, so its process start is not counted).
// A second line compares with mdbtools' mdb-export dumping the three tables,
// three processes started and all.
//
// Everything runs on one processor: the reader child of the Jet back end may
// not take a second one that the floor does not have.
#include "CatalogueFiles.h"
#include "DataAccess.h"
#include "RatioReport.h"

#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {
constexpr int DeviceCount = 10000;
constexpr const char* Tables[] = {"tblNode", "tblNodeDevice", "tblDeviceVideo"};
constexpr const char* Columns[] = {"ParentDeviceKey", "DeviceKey",  "DeviceLib",     "ImageID",
                                   "tblNode.NodeKey", "DeviceNode", "NetworkIP",     "NetworkPort",
                                   "DeviceAccount",   "DevicePassword", "Location"};

const std::filesystem::path& catalogueFile()
{
    static const std::filesystem::path file = [] {
        const auto path = std::filesystem::temp_directory_path()
                          / ("catalogue-bench-" + std::to_string(::getpid()) + ".mdb");
        writeAccessCatalogue(path, manyDevices(DeviceCount));
        return path;
    }();
    return file;
}

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Runs a program with its output into a pipe; its output, or nothing when it
// could not start or did not end with status 0.
std::optional<std::string> run(char* const argv[])
{
    int out[2];
    if (::pipe(out) != 0)
        return std::nullopt;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    pid_t pid = 0;
    const int started = posix_spawnp(&pid, argv[0], &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<std::size_t>(n));
    ::close(out[0]);
    if (started != 0)
        return std::nullopt;
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;
    return text;
}

void JetLoad(benchmark::State& state)
{
    const std::string connectionString = "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + catalogueFile().string()
                                         + ";Persist Security Info=False;User ID=admin;Jet OLEDB:Database Password=x;";
    for (auto _ : state) {
        const auto start = Clock::now();
        Connection connection("FreeTDS");
        connection.Open(connectionString, "", "");
        Recordset rows;
        rows.Open(CatalogueQuery, connection);
        std::array<std::size_t, std::size(Columns)> ordinals{};
        for (std::size_t i = 0; i < std::size(Columns); ++i)
            ordinals[i] = rows.FieldOrdinal(Columns[i]);
        int count = 0;
        while (!rows.Eof()) {
            for (std::size_t ordinal : ordinals)
                benchmark::DoNotOptimize(rows.FieldAt(ordinal));
            rows.MoveNext();
            ++count;
        }
        rows.Close();
        connection.Close();
        state.SetIterationTime(secondsSince(start));
        if (count != DeviceCount)
            state.SkipWithError("wrong device count");
    }
}

void LibmdbFloor(benchmark::State& state)
{
    std::string file = catalogueFile().string();
    char* argv[] = {const_cast<char*>(READ_FLOOR_PATH), file.data(), const_cast<char*>(Tables[0]),
                    const_cast<char*>(Tables[1]), const_cast<char*>(Tables[2]), nullptr};
    const std::string rows = std::to_string(DeviceCount);
    for (auto _ : state) {
        const std::optional<std::string> out = run(argv);
        double micros = 0;
        char counts[64] = {};
        if (!out || std::sscanf(out->c_str(), "%lf %63[0-9 ]", &micros, counts) != 2
            || std::string(counts) != rows + " " + rows + " " + rows) {
            state.SkipWithError("the libmdb floor failed or read other rows");
            break;
        }
        state.SetIterationTime(micros / 1e6);
    }
}

void MdbExport(benchmark::State& state)
{
    std::string file = catalogueFile().string();
    for (auto _ : state) {
        const auto start = Clock::now();
        for (const char* table : Tables) {
            char* argv[] = {const_cast<char*>("mdb-export"), file.data(), const_cast<char*>(table), nullptr};
            if (!run(argv)) {
                state.SkipWithError("mdb-export failed");
                return;
            }
        }
        state.SetIterationTime(secondsSince(start));
    }
}

// Each load timed by hand; a smoke run takes a few.
void load(benchmark::internal::Benchmark* registered)
{
    registered->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(benchMinSeconds(0.2))->Repetitions(
        benchRepetitions(15));
}

BENCHMARK(JetLoad)->Apply(load);
BENCHMARK(LibmdbFloor)->Apply(load);
BENCHMARK(MdbExport)->Apply(load);
}

int main(int argc, char** argv)
{
    stayOnThisProcessor();
    const int status = runBenchmarksWithRatios(
        argc, argv,
        {{"catalogue of 10,000 devices, Jet back end against libmdb reading the same tables in one process",
          "JetLoad", "LibmdbFloor", 2.0},
         {"catalogue of 10,000 devices, Jet back end against mdb-export", "JetLoad", "MdbExport", 1.0}});
    std::filesystem::remove(catalogueFile());
    return status;
}

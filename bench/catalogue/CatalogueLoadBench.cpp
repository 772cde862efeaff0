// Loading a catalogue of 10,000 devices through the Jet back end (open the
// connection, run the catalogue query, read the eleven fields of every row),
// against mdbtools' own mdb-export dumping the same three tables of the same
// file.
#include "CatalogueQuery.h"
#include "DataAccess.h"
#include "JetDatabaseWriter.h"
#include "RatioReport.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <vector>
#include <spawn.h>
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
        const auto path = std::filesystem::temp_directory_path() / ("catalogue-bench-" + std::to_string(::getpid()) + ".mdb");
        using jet::ColumnType;
        jet::Table node{"tblNode", {{"NodeKey", ColumnType::Text, 50}, {"Location", ColumnType::Text, 100},
                                    {"ParentDeviceKey", ColumnType::Long, 0}}, {}};
        jet::Table device{"tblNodeDevice", {{"NodeKey", ColumnType::Text, 50}, {"DeviceKey", ColumnType::Long, 0},
                                            {"DeviceLib", ColumnType::Text, 50}, {"ImageID", ColumnType::Long, 0},
                                            {"DeviceNode", ColumnType::Long, 0}}, {}};
        jet::Table video{"tblDeviceVideo", {{"NodeKey", ColumnType::Text, 50}, {"NetworkIP", ColumnType::Text, 50},
                                            {"NetworkPort", ColumnType::Long, 0},
                                            {"DeviceAccount", ColumnType::Text, 50},
                                            {"DevicePassword", ColumnType::Text, 50}}, {}};
        for (int i = 0; i < DeviceCount; ++i) {
            const std::string n = std::to_string(i);
            const std::string key = "A3!B" + n + "!C1!D1";
            node.rows.push_back({key, "Location " + n, n});
            device.rows.push_back({key, std::to_string(100 + i % 5), "di_DLinkCam3", n, "1"});
            video.rows.push_back({key, "10.0." + std::to_string(i / 256) + "." + std::to_string(i % 256), "80",
                                  "root", "pw" + n});
        }
        jet::writeJetDatabase(path, {node, device, video});
        return path;
    }();
    return file;
}

void JetLoad(benchmark::State& state)
{
    const std::string connectionString = "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + catalogueFile().string()
                                         + ";Persist Security Info=False;User ID=admin;Jet OLEDB:Database Password=x;";
    for (auto _ : state) {
        Connection connection("FreeTDS");
        connection.Open(connectionString, "", "");
        Recordset rows;
        rows.Open(CatalogueQuery, connection);
        int count = 0;
        while (!rows.Eof()) {
            for (const char* column : Columns)
                benchmark::DoNotOptimize(rows.Fields(column));
            rows.MoveNext();
            ++count;
        }
        rows.Close();
        connection.Close();
        if (count != DeviceCount)
            state.SkipWithError("wrong device count");
    }
}

void MdbExport(benchmark::State& state)
{
    const std::string file = catalogueFile().string();
    for (auto _ : state) {
        for (const char* table : Tables) {
            posix_spawn_file_actions_t actions;
            posix_spawn_file_actions_init(&actions);
            posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
            char* argv[] = {const_cast<char*>("mdb-export"), const_cast<char*>(file.c_str()),
                            const_cast<char*>(table), nullptr};
            pid_t pid = 0;
            if (posix_spawnp(&pid, "mdb-export", &actions, nullptr, argv, environ) != 0)
                state.SkipWithError("cannot start mdb-export");
            posix_spawn_file_actions_destroy(&actions);
            int status = 0;
            waitpid(pid, &status, 0);
            if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
                state.SkipWithError("mdb-export failed");
        }
    }
}

BENCHMARK(JetLoad)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(0.2)->Repetitions(15);
BENCHMARK(MdbExport)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(0.2)->Repetitions(15);
}

int main(int argc, char** argv)
{
    const int status = runBenchmarksWithRatios(
        argc, argv, {{"catalogue of 10,000 devices, Jet back end against mdb-export", "JetLoad", "MdbExport", 1.0}});
    std::filesystem::remove(catalogueFile());
    return status;
}

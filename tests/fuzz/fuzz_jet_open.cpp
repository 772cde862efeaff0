// An Access file of any content opened through the real Jet back end, as the
// catalogue load opens it, and read with the catalogue query. The header is
// read in this process, the tables by libmdb in a child process that streams
// them back. Whatever the file holds, the open and the query end normally or
// with Failure; a crash or endless loop of libmdb ends only the child.
#include "CatalogueQuery.h"
#include "DataAccess.h"
#include "DoubleQuoted.h"
#include "Failure.h"
#include "JetHeader.h"

#include <csignal>
#include <cstdio>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string_view>
#include <pthread.h>
#include <string>
#include <unistd.h>

#ifdef ORVANE_SANITIZED
#include <sanitizer/common_interface_defs.h>
#endif

namespace fs = std::filesystem;

namespace {

std::string childReportPath;

// The reader child is to die of a libmdb crash as it does in the console: by
// its signal. That is no finding of libFuzzer's, so its crash handling (which
// would keep the input as a crash of this program) is off in the child, and a
// sanitizer report there goes to a file the parent reads after the input.
void childDiesPlainly()
{
#ifdef ORVANE_SANITIZED
    __sanitizer_set_death_callback(nullptr);
    __sanitizer_set_report_path(childReportPath.c_str());
#endif
    for (int signal : {SIGSEGV, SIGBUS, SIGABRT, SIGILL, SIGFPE})
        std::signal(signal, SIG_DFL);
}

bool startsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// A sanitizer report from the child is ours to fix when its first frame
// outside the sanitizer runtime lies in this program (the console's reader
// code) rather than in a shared library (libmdb, glib). UndefinedBehavior-
// Sanitizer checks only this program's code, so its reports are all ours.
bool reportsOwnFault(const std::string& report)
{
    if (report.find("runtime error:") != std::string::npos)
        return true;
    std::istringstream lines(report);
    for (std::string line; std::getline(lines, line);) {
        // A frame: "#N 0xADDRESS in FUNCTION LOCATION".
        const std::size_t hash = line.find_first_not_of(' ');
        const std::size_t in = line.find(" in ");
        if (hash == std::string::npos || line[hash] != '#' || in == std::string::npos)
            continue;
        const std::string function = line.substr(in + 4, line.find(' ', in + 4) - in - 4);
        if (startsWith(function, "__") || function == "malloc" || function == "calloc" || function == "realloc"
            || function == "free" || line.find("compiler-rt") != std::string::npos)
            continue;
        return line.find(".so") == std::string::npos;
    }
    return false;
}

// Reports of reader children, read and removed; aborts on one of our own.
void checkChildReports(const fs::path& folder)
{
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (!startsWith(entry.path().filename().string(), "child-report"))
            continue;
        std::ifstream in(entry.path());
        const std::string report{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        fs::remove(entry.path());
        if (reportsOwnFault(report)) {
            std::fprintf(stderr, "The reader child found a fault in the console's code:\n%s\n", report.c_str());
            std::abort();
        }
    }
}

// One file per fuzzing process, rewritten for every input.
class ScratchFolder {
public:
    ScratchFolder()
    {
        std::string folder = (fs::temp_directory_path() / "fuzz_jet_open.XXXXXX").string();
        if (!::mkdtemp(folder.data()))
            std::abort();
        folder_ = folder;
        childReportPath = (folder_ / "child-report").string();
        ::pthread_atfork(nullptr, nullptr, childDiesPlainly);
    }
    ~ScratchFolder()
    {
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }
    fs::path write(const std::uint8_t* data, std::size_t size) const
    {
        const fs::path file = folder_ / "Catalogue.mdb";
        std::ofstream(file, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data),
                                                                     static_cast<std::streamsize>(size));
        return file;
    }
    const fs::path& path() const { return folder_; }

private:
    fs::path folder_;
};

constexpr const char* Columns[] = {"tblNode.NodeKey", "Location",    "ParentDeviceKey", "DeviceKey",
                                   "DeviceLib",       "ImageID",     "DeviceNode",      "NetworkIP",
                                   "NetworkPort",     "DeviceAccount", "DevicePassword"};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const ScratchFolder scratch;
    const fs::path file = scratch.write(data, size);
    try {
        // Most changes to a header scramble its masked password; giving the
        // one it now holds lets the open go on to the tables.
        const std::string password = JetHeader::read(file.string()).password;
        Connection connection("FreeTDS");
        connection.Open("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + file.string()
                            + ";Persist Security Info=False;User ID=admin;Jet OLEDB:Database Password="
                            + doubleQuoted(password) + ";",
                        "", "");
        Recordset rows;
        rows.Open(CatalogueQuery, connection);
        for (int row = 0; row < 1000 && !rows.Eof(); ++row, rows.MoveNext())
            for (const char* column : Columns)
                rows.Fields(column);
    } catch (const Failure&) {
    }
    checkChildReports(scratch.path());
    return 0;
}

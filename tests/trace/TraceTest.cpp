// The trace's own behaviour: what it keeps, what it writes.
#include "Trace.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

TraceEntry entryNamed(const std::string& what, std::string detail = {})
{
    TraceEntry entry;
    entry.what = what;
    entry.detail = std::move(detail);
    return entry;
}

std::vector<std::string> whatIsKept(const Trace& trace)
{
    std::vector<std::string> kept;
    for (const auto& entry : trace.entries())
        kept.push_back(entry->what);
    return kept;
}

TEST(Trace, AFullTraceDropsItsOldestEntries)
{
    Trace byCount(3);
    for (const char* what : {"a", "b", "c", "d", "e"})
        byCount.add(entryNamed(what));
    EXPECT_EQ(whatIsKept(byCount), (std::vector<std::string>{"c", "d", "e"}));
    EXPECT_EQ(byCount.added(), 5u);

    Trace bySize(100, 250);
    for (const char* what : {"a", "b", "c"})
        bySize.add(entryNamed(what, std::string(100, 'x')));
    EXPECT_EQ(whatIsKept(bySize), (std::vector<std::string>{"b", "c"}));
}

TEST(Trace, AHugeDetailIsKeptCutAndWrittenWhole)
{
    QTemporaryDir dir;
    const std::string file = dir.filePath("trace.jsonl").toStdString();
    Trace trace(10, 1 << 20, 1000);
    trace.writeTo(file, [](const std::string& reason) { ADD_FAILURE() << reason; });
    trace.add(entryNamed("big", std::string(5000, 'y')));
    const std::string& kept = trace.entries().front()->detail;
    EXPECT_LE(kept.find("[cut: 5000 bytes"), 1001u) << kept.substr(990);
    std::ifstream in(file);
    const std::string line((std::istreambuf_iterator<char>(in)), {});
    EXPECT_NE(line.find(std::string(5000, 'y')), std::string::npos) << "the file keeps it whole";
}

TEST(Trace, EveryEntryIsAppendedAsItHappens)
{
    QTemporaryDir dir;
    const std::string file = dir.filePath("trace.jsonl").toStdString();
    std::ofstream(file) << "{\"earlier\":true}\n";
    Trace trace;
    trace.writeTo(file, [](const std::string& reason) { ADD_FAILURE() << reason; });
    trace.add(entryNamed("first"));
    {
        std::ifstream in(file);
        const std::string written((std::istreambuf_iterator<char>(in)), {});
        EXPECT_NE(written.find("\"what\":\"first\""), std::string::npos) << "written before the next entry";
    }
    trace.add(entryNamed("second"));
    std::ifstream in(file);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "{\"earlier\":true}");
}

// A file that cannot be opened, and one (/dev/full) that takes the open and
// refuses every write.
TEST(Trace, AFileThatCannotBeWrittenIsToldOnceAndTheTraceGoesOn)
{
    struct Case {
        const char* file;
        const char* told;
    };
    for (const Case& c : {Case{"/proc/orvane-no-such-folder/trace.jsonl", "/proc/orvane-no-such-folder/trace.jsonl"},
                          Case{"/dev/full", "Cannot write"}}) {
        SCOPED_TRACE(c.file);
        Trace trace;
        std::vector<std::string> told;
        trace.writeTo(c.file, [&](const std::string& reason) { told.push_back(reason); });
        trace.add(entryNamed("a"));
        trace.add(entryNamed("b"));
        ASSERT_EQ(told.size(), 1u);
        EXPECT_NE(told[0].find(c.told), std::string::npos) << told[0];
        EXPECT_EQ(whatIsKept(trace), (std::vector<std::string>{"a", "b"}));
    }
}

} // namespace

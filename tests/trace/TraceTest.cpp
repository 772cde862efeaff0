// The trace's own behaviour: what it keeps, what it writes.
#include "LogLines.h"
#include "Trace.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <string>
#include <thread>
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

// What an action added: the entries since a count, of those still kept.
TEST(Trace, EntriesSinceACountAreTheLatestStillKept)
{
    Trace trace(3);
    for (const char* what : {"a", "b", "c", "d", "e"})
        trace.add(entryNamed(what));
    const auto whats = [&](std::uint64_t since) {
        std::vector<std::string> named;
        for (const auto& entry : trace.entriesSince(since))
            named.push_back(entry->what);
        return named;
    };
    EXPECT_EQ(whats(3), (std::vector<std::string>{"d", "e"}));
    EXPECT_EQ(whats(0), (std::vector<std::string>{"c", "d", "e"})); // "a" and "b" dropped
    EXPECT_TRUE(whats(5).empty());
    EXPECT_TRUE(whats(9).empty()); // a count past the trace's own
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
    const std::vector<std::string> lines = logLines(file);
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


// How many descriptors of this process are open on `file`.
int descriptorsOn(const std::string& file)
{
    const std::filesystem::path target = std::filesystem::canonical(file);
    int open = 0;
    for (const auto& descriptor : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code gone; // the iterator's own descriptor may have closed meanwhile
        if (std::filesystem::read_symlink(descriptor.path(), gone) == target)
            ++open;
    }
    return open;
}

TEST(Trace, ALaterFileTakesOverAndTheEarlierIsClosed)
{
    QTemporaryDir dir;
    const std::string first = dir.filePath("first.jsonl").toStdString();
    const std::string second = dir.filePath("second.jsonl").toStdString();
    const auto unexpected = [](const std::string& reason) { ADD_FAILURE() << reason; };
    Trace trace;
    trace.writeTo(first, unexpected);
    trace.add(entryNamed("one"));
    trace.writeTo(second, unexpected);
    trace.add(entryNamed("two"));

    EXPECT_EQ(descriptorsOn(first), 0) << "the earlier file is still open";
    EXPECT_EQ(descriptorsOn(second), 1);
    const std::vector<std::string> earlier = logLines(first);
    ASSERT_EQ(earlier.size(), 1u);
    EXPECT_NE(earlier[0].find("\"what\":\"one\""), std::string::npos) << earlier[0];
    const std::vector<std::string> later = logLines(second);
    ASSERT_EQ(later.size(), 1u);
    EXPECT_NE(later[0].find("\"what\":\"two\""), std::string::npos) << later[0];
}

// The one told that the file failed may trace that itself: telling it must
// not hold the trace's lock. Run on a thread of its own, so that a trace
// that locks itself out fails this test instead of hanging it.
TEST(Trace, TheOneToldOfAFailedFileMayAddAnEntry)
{
    for (const char* file : {"/proc/orvane-no-such-folder/trace.jsonl", "/dev/full"}) {
        SCOPED_TRACE(file);
        const auto trace = std::make_shared<Trace>();
        const auto finished = std::make_shared<std::promise<void>>();
        std::future<void> done = finished->get_future();
        std::thread([trace, finished, file] {
            Trace* traced = trace.get(); // not the owner: the trace keeps the function
            trace->writeTo(file, [traced](const std::string& reason) { traced->add(entryNamed("told: " + reason)); });
            trace->add(entryNamed("a"));
            finished->set_value();
        }).detach();
        if (done.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
            ADD_FAILURE() << "adding an entry from the failure's function locked the trace";
            continue; // the stuck thread keeps what it uses
        }
        const std::vector<std::string> kept = whatIsKept(*trace);
        ASSERT_EQ(kept.size(), 2u);
        const auto told = std::find_if(kept.begin(), kept.end(), [](const std::string& what) {
            return what.rfind("told: Cannot", 0) == 0;
        });
        EXPECT_NE(told, kept.end());
    }
}

} // namespace

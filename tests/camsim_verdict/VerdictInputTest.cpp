// Bad input to camsim verdict: each refused with exit status 2 and a message
// naming the file, the line and what is wrong; no crash, no verdict.
#include "CamsimProcess.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Feeds camsim verdict one broken input at a time and checks its exit status and messages. Tables
// hold the malformed logs and truth files; each row is written to a temporary file, named on the
// command line, judged and deleted before the next. The well-formed log line below is the raw
// material for several broken rows. It also serves as the log wherever the truth file or the
// options are under test, so that a refusal can only come from those. The last test marks the
// other side of the border: a log with no entries is not bad input.
const std::string Good = R"({"time":"2026-12-18T02:21:52.642Z","camera":1,"onvif":"device",)"
                         R"("operation":"GetSystemDateAndTime","user":"","password":"","login":"none","status":200,)"
                         R"("fault":"","client":"127.0.0.1","basic":false})";

// Serves truth files as well as logs. `said` starts with the colon that follows the path: ":2:1:
// ..." gives line and column, ":1: ..." the line alone, for faults in a field's value or absence.
struct BadLog {
    const char* name;
    std::string text;
    std::string said; // where and what, after the file's name
};

// Must stay below Good, since globals in one file are initialised in the order they are defined.
// Some places depend on Good's exact length of 196 bytes: with " {}" appended, the stray brace is
// byte 198. Cutting Good to 60 bytes ends it inside "device", and the fault is placed at column
// 61, just past the end.
const std::vector<BadLog> BadLogs = {
    {"not JSON", Good + "\nhello\n", ":2:1: '{' expected"},
    {"cut short", Good.substr(0, 60), ":1:61: the string never ends"},
    {"no time", R"({"camera":1,"snapshot":"main"})", ":1: no field \"time\""},
    {"time of no shape", R"({"time":"yesterday","rtsp":"/camera1/main"})", ":1: \"time\" is no UTC time: yesterday"},
    {"month 13", R"({"time":"2026-13-18T02:21:52.642Z","rtsp":"/camera1/main"})", ":1: \"time\" is no UTC time"},
    {"camera no number", R"({"time":"2026-12-18T02:21:52Z","camera":"one","snapshot":"main","client":"","login":"none","status":200})",
     ":1: \"camera\" is no whole number from 1: one"},
    {"camera huge", R"({"time":"2026-12-18T02:21:52Z","camera":99999999999,"snapshot":"main"})",
     ":1: \"camera\" is no whole number from 1: 99999999999"},
    {"seconds negative", R"({"time":"2026-12-18T02:21:52Z","rtsp":"/camera1/main","client":"a","seconds":-1,"end":"closed"})",
     ":1: \"seconds\" is no number of seconds: -1"},
    {"field twice", R"({"time":"2026-12-18T02:21:52Z","time":"2026-12-18T02:21:52Z"})", ":1:32: a field named twice"},
    {"nested deep", R"({"time":"2026-12-18T02:21:52Z","x":)" + std::string(100, '[') + std::string(100, ']') + "}",
     ":1:43: nested too deep"},
    {"control character", "{\"time\":\"2026-12-18T02:21:52Z\",\"x\":\"a\x01\"}", ":1:39: a control character in a string"},
    {"text after", Good + " {}", ":1:198: text after the object"},
    // A line of any length would be held whole: one over a mebibyte is refused.
    {"line too long", R"({"time":"2026-12-18T02:21:52Z","x":")" + std::string(1 << 20, 'a') + "\"}",
     ":1:1048577: the line is longer than 1048576 bytes"},
    {"basic of no kind", R"({"time":"2026-12-18T02:21:52Z","camera":1,"snapshot":"main","client":"","login":"none","status":200,"basic":1})",
     ":1: \"basic\" is neither true nor false: 1"},
};

// A truth line as camsim writes it.
const std::string GoodTruth = R"({"clock_ms": 1797560512642, "camera": 1, "fault": "reboot", "state": "start", )"
                              R"("seconds": 3, "values": {}})";

const std::vector<BadLog> BadTruths = {
    {"not JSON", GoodTruth + "\nhello\n", ":2:1: '{' expected"},
    {"no clock", R"({"camera":1,"motion":"start"})", ":1: no field \"clock_ms\""},
    {"clock of no kind", R"({"clock_ms":"noon","camera":1,"motion":"start"})",
     ":1: \"clock_ms\" is no whole number from 0: noon"},
    {"clock past the year 9999", R"({"clock_ms":9223372036854775807,"camera":1,"motion":"start"})",
     ":1: \"clock_ms\" is later than the year 9999: 9223372036854775807"},
    {"clock negative", R"({"clock_ms":-5,"camera":1,"motion":"start"})", ":1: \"clock_ms\" is no whole number from 0: -5"},
    {"camera of no kind", R"({"clock_ms":1,"camera":"one","motion":"start"})",
     ":1: \"camera\" is no whole number from 1: one"},
    {"camera 0", GoodTruth + "\n" + R"({"clock_ms":1,"camera":0,"event":"delivered"})",
     ":2: \"camera\" is no whole number from 1: 0"},
    {"state of no kind", R"({"clock_ms":1,"camera":1,"fault":"reboot","state":"middle","seconds":3,"values":{}})",
     ":1: \"state\" is neither start nor end: middle"},
    {"no seconds", R"({"clock_ms":1,"camera":1,"fault":"reboot","state":"start","values":{}})", ":1: no field \"seconds\""},
    {"seconds 0", R"({"clock_ms":1,"camera":1,"fault":"reboot","state":"start","seconds":0,"values":{}})",
     ":1: \"seconds\" is no whole number from 1: 0"},
    {"seconds past ten years", R"({"clock_ms":1,"camera":1,"fault":"stall","state":"start","seconds":9223372036854775807})",
     ":1: \"seconds\" is longer than ten years: 9223372036854775807"},
    {"line too long", R"({"clock_ms":1,"camera":1,"x":")" + std::string(1 << 20, 'a') + "\"}",
     ":1:1048577: the line is longer than 1048576 bytes"},
};

// The name is made of the process id and the suffix alone, so a second call with the same suffix
// overwrites the first file. A log and a truth file can exist together only because their suffixes
// differ. The caller removes the file.
std::string writeFile(const std::string& text, const std::string& suffix)
{
    const std::string file =
        (std::filesystem::path(::testing::TempDir()) / ("camsim-verdict-bad-" + std::to_string(getpid()) + suffix))
            .string();
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before its path is handed on. Binary mode keeps the bytes as given, so the expected
    // columns hold.
    std::ofstream(file, std::ios::binary) << text;
    return file;
}

std::string writeLog(const std::string& text)
{
    return writeFile(text, ".log");
}

TEST(VerdictInput, BadLogsNamedWithTheirPlace)
{
    for (const BadLog& bad : BadLogs) {
        // All rows share the same checks below, so the row's name in the failure message is what
        // tells them apart.
        SCOPED_TRACE(bad.name);
        const std::string log = writeLog(bad.text);
        const CamsimProcess::Run run = CamsimProcess::run({"verdict", log});
        EXPECT_EQ(run.status, 2);
        // A search, not an equality: a row may give only the start of a message, as "month 13"
        // does by leaving out the refused value.
        EXPECT_NE(run.err.find("camsim verdict: " + log + bad.said), std::string::npos) << run.err;
        // In the "not JSON" row the first line is sound, so this also shows that nothing is
        // printed for lines read before the bad one.
        EXPECT_EQ(run.out, "");
        std::filesystem::remove(log);
    }
}

TEST(VerdictInput, BadTruthFilesNamedWithTheirPlace)
{
    // One sound log serves every row, so it is written once and removed only at the end of the
    // test.
    const std::string log = writeLog(Good + "\n");
    for (const BadLog& bad : BadTruths) {
        SCOPED_TRACE(bad.name);
        const std::string truth = writeFile(bad.text, ".truth");
        const CamsimProcess::Run run = CamsimProcess::run({"verdict", log, "--truth", truth});
        EXPECT_EQ(run.status, 2);
        EXPECT_NE(run.err.find("camsim verdict: " + truth + bad.said), std::string::npos) << run.err;
        EXPECT_EQ(run.out, "");
        std::filesystem::remove(truth);
    }
    // This path is never written by the test. A file that cannot be opened has no line to name, so
    // the message goes straight from the path to the reason.
    const CamsimProcess::Run absent = CamsimProcess::run({"verdict", log, "--truth", log + ".absent"});
    EXPECT_EQ(absent.status, 2);
    EXPECT_NE(absent.err.find(log + ".absent: cannot be read"), std::string::npos) << absent.err;
    std::filesystem::remove(log);
}

TEST(VerdictInput, BadCommandLinesSaySo)
{
    const std::string log = writeLog(Good + "\n");
    // Here `said` is only a fragment of the message, and it doubles as the row's name in a
    // failure. The log exists and is sound, except in the row that names an absent one. "nan" is
    // worth a row because C's own number parsing accepts it.
    const struct {
        std::vector<std::string> args;
        std::string said;
    } rows[] = {
        {{"verdict"}, "no log named"},
        {{"verdict", log, "--junit"}, "--junit needs a value"},
        {{"verdict", log, "--truth"}, "--truth needs a value"},
        {{"verdict", log, "--frobnicate", "1"}, "unknown option --frobnicate"},
        {{"verdict", log, "--tries-per-second", "0"}, "--tries-per-second takes a number from 1 to 1000, not \"0\""},
        {{"verdict", log, "--snapshot-seconds", "nan"}, "--snapshot-seconds takes a number"},
        {{"verdict", log, "--profile", "main profile"}, "--profile takes a profile token"},
        {{"verdict", log, log}, "one log only"},
        {{"verdict", log + ".absent"}, log + ".absent: cannot be read"},
        {{"verdict", log, "--junit", "/nonexistent-folder/x.xml"}, "/nonexistent-folder/x.xml: cannot be written"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.said);
        const CamsimProcess::Run run = CamsimProcess::run(row.args);
        EXPECT_EQ(run.status, 2);
        EXPECT_NE(run.err.find(row.said), std::string::npos) << run.err;
    }
    std::filesystem::remove(log);
}

// An empty log, and one with blank lines only, judge nobody and pass.
TEST(VerdictInput, EmptyLogJudgesNobody)
{
    // The braces hold plain C strings, and each is converted to a std::string for its turn.
    for (const std::string text : {"", "\n\n  \n"}) {
        const std::string log = writeLog(text);
        const CamsimProcess::Run run = CamsimProcess::run({"verdict", log});
        // Status 0 sets an empty log apart from an absent one, which ends with 2 in the test
        // above.
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, "");
        std::filesystem::remove(log);
    }
}

} // namespace

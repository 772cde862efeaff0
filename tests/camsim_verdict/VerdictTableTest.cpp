// camsim verdict against a recorder of the test's own (recorder_cases.py):
// one camsim, each case on a camera of its own, all judged from one log;
// the JUnit file read back by junitparser.
#include "CamsimProcess.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string readFile(const std::string& file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A file of the test's, named for this process.
std::string testFile(const std::string& name)
{
    return (std::filesystem::path(::testing::TempDir()) / ("camsim-verdict-" + std::to_string(getpid()) + "-" + name))
        .string();
}

// Runs a command line of the test's own making to its end; its standard
// output, and its standard error on failure, land in `out`.
int runCommand(const std::string& line, std::string& out)
{
    const std::string file = testFile("command.out");
    const int status = std::system((line + " >" + file + " 2>&1").c_str());
    out = readFile(file);
    std::filesystem::remove(file);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct Judged {
    std::string outcome;
    std::string text;
};

// (suite, rule) -> outcome, as junitparser reads the file.
std::map<std::pair<std::string, std::string>, Judged> readJunit(const std::string& file)
{
    std::string out;
    EXPECT_EQ(runCommand("/usr/bin/python3 " SCRIPTS "/read_junit.py " + file, out), 0) << out;
    std::map<std::pair<std::string, std::string>, Judged> cases;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        std::vector<std::string> fields;
        std::istringstream split(line);
        for (std::string field; std::getline(split, field, '\t');)
            fields.push_back(field);
        fields.resize(4);
        cases[{fields[0], fields[1]}] = {fields[2], fields[3]};
    }
    return cases;
}

const std::vector<std::string> Rules = {"subscription-renewed", "pull-one-at-a-time", "rtsp-teardown",       "rtsp-keepalive", "rtsp-sessions-per-profile",
                                        "setup-after-describe", "reconnect-backoff",   "clock-before-token",
                                        "token-refused-twice",  "operations-offered",  "no-clear-password",
                                        "snapshot-rate",        "stream-profile"};

// What the verdict is given besides the log: nothing, camsim's truth, or the
// truth with its fault lines taken out.
enum Judge { LogAlone, Truth, TruthWithoutFaults, JudgeCount };

// What the recorder does to its camera, and what the verdict says of one rule.
struct Case {
    std::string client; // the case in recorder_cases.py
    std::string rule;
    std::string outcome;
    Judge judge = LogAlone;
};

const std::vector<Case> Cases = {
    {"keep_subscription", "subscription-renewed", "PASSED"},
    {"break_subscription", "subscription-renewed", "FAILED"},
    {"keep_subscription", "pull-one-at-a-time", "PASSED"},
    {"break_pulls", "pull-one-at-a-time", "FAILED"},
    {"keep_teardown", "rtsp-teardown", "PASSED"},
    {"keep_teardown", "rtsp-sessions-per-profile", "PASSED"},
    {"break_teardown", "rtsp-teardown", "FAILED"},
    {"keep_keepalive", "rtsp-keepalive", "PASSED"},
    {"break_keepalive", "rtsp-keepalive", "FAILED"},
    {"break_sessions", "rtsp-sessions-per-profile", "FAILED"},
    {"keep_teardown", "setup-after-describe", "PASSED"},
    {"break_describe", "setup-after-describe", "FAILED"},
    {"break_backoff", "reconnect-backoff", "FAILED"},
    {"keep_backoff", "reconnect-backoff", "PASSED"},
    {"break_waits", "reconnect-backoff", "FAILED"},
    {"keep_clock", "clock-before-token", "PASSED"},
    {"break_clock", "clock-before-token", "FAILED"},
    {"break_token", "token-refused-twice", "FAILED"},
    {"keep_token", "token-refused-twice", "PASSED"},
    {"keep_clock", "operations-offered", "PASSED"},
    {"break_operations", "operations-offered", "FAILED"},
    {"keep_clock", "no-clear-password", "PASSED"},
    {"break_basic", "no-clear-password", "FAILED"},
    {"break_password_text", "no-clear-password", "FAILED"},
    {"break_snapshots", "snapshot-rate", "FAILED"},
    {"keep_snapshots", "snapshot-rate", "PASSED"},
    {"keep_teardown", "stream-profile", "PASSED"},
    {"break_profile", "stream-profile", "FAILED"},
    // Traffic of other kinds only: the rule has nothing to judge.
    {"only_clock", "subscription-renewed", "NOT SEEN"},
    {"only_clock", "pull-one-at-a-time", "NOT SEEN"},
    {"only_clock", "rtsp-teardown", "NOT SEEN"},
    {"only_clock", "rtsp-keepalive", "NOT SEEN"},
    {"keep_teardown", "rtsp-keepalive", "NOT SEEN"},
    {"only_clock", "rtsp-sessions-per-profile", "NOT SEEN"},
    {"only_clock", "setup-after-describe", "NOT SEEN"},
    {"only_clock", "reconnect-backoff", "NOT SEEN"},
    {"only_clock", "clock-before-token", "NOT SEEN"},
    {"only_clock", "token-refused-twice", "NOT SEEN"},
    {"only_clock", "no-clear-password", "NOT SEEN"},
    {"only_clock", "snapshot-rate", "NOT SEEN"},
    {"only_clock", "stream-profile", "NOT SEEN"},
    {"keep_snapshots", "operations-offered", "NOT SEEN"},
    // With the truth, reconnects are judged over each fault's span and named
    // by it; a camera that had no fault has nothing to back off from.
    {"break_fault_backoff", "reconnect-backoff", "FAILED", Truth},
    {"break_fault_backoff", "reconnect-backoff", "FAILED"},
    {"keep_fault_backoff", "reconnect-backoff", "PASSED", Truth},
    {"break_backoff", "reconnect-backoff", "NOT SEEN", Truth},
    {"only_clock", "reconnect-backoff", "NOT SEEN", Truth},
    {"break_fault_backoff", "reconnect-backoff", "NOT SEEN", TruthWithoutFaults},
    // The camera dropped the subscription, or its network was cut while it
    // played: only the truth tells it was no fault of the client's.
    {"keep_subscription_dropped", "subscription-renewed", "FAILED"},
    {"keep_subscription_dropped", "subscription-renewed", "PASSED", Truth},
    {"break_subscription", "subscription-renewed", "FAILED", Truth},
    {"keep_teardown_cut", "rtsp-teardown", "FAILED"},
    {"keep_teardown_cut", "rtsp-teardown", "PASSED", Truth},
    {"break_teardown", "rtsp-teardown", "FAILED", Truth},
};

TEST(VerdictTable, EachRuleKeptBrokenOrNotSeen)
{
    std::vector<std::string> clients;
    for (const Case& row : Cases)
        if (std::find(clients.begin(), clients.end(), row.client) == clients.end())
            clients.push_back(row.client);
    const std::string log = testFile("cases.log");
    const std::string junit = testFile("cases.xml");
    const std::string truth = testFile("cases.truth");
    std::filesystem::remove(log);
    std::string line = "/usr/bin/python3 " SCRIPTS "/recorder_cases.py " + log;
    {
        // Sessions time out after 2 s (RTSP_TIMEOUT in the script).
        CamsimProcess camsim(static_cast<int>(clients.size()), {"--log", log, "--truth", truth, "--rtsp-timeout", "2"});
        for (std::size_t k = 0; k < clients.size(); ++k)
            line += " " + clients[k] + "=" + camsim.camera(static_cast<int>(k)).deviceUrl + ","
                + camsim.camera(static_cast<int>(k)).mainUri;
        std::string out;
        ASSERT_EQ(runCommand(line, out), 0) << out;
    }
    // Snapshots one each 2 s: keep_snapshots waits that long, break_snapshots
    // fetches two at once. The recorder is told to record the main profile;
    // break_profile plays the sub one.
    const std::string noFaults = testFile("no-faults.truth");
    {
        std::ifstream in(truth);
        std::ofstream out(noFaults);
        for (std::string line; std::getline(in, line);)
            if (line.find("\"fault\"") == std::string::npos)
                out << line << "\n";
    }
    std::map<std::pair<std::string, std::string>, Judged> judged[JudgeCount];
    std::string verdictText[JudgeCount];
    for (const Judge judge : {LogAlone, Truth, TruthWithoutFaults}) {
        std::vector<std::string> args = {"verdict", log, "--junit", junit, "--snapshot-seconds", "2", "--profile", "main"};
        if (judge != LogAlone)
            args.insert(args.end(), {"--truth", judge == Truth ? truth : noFaults});
        const CamsimProcess::Run verdict = CamsimProcess::run(args);
        EXPECT_EQ(verdict.status, 1) << verdict.err;
        judged[judge] = readJunit(junit);
        verdictText[judge] = verdict.out;
    }

    const auto cameraOf = [&](const std::string& client) {
        return std::to_string(std::find(clients.begin(), clients.end(), client) - clients.begin() + 1);
    };
    const auto suiteOf = [&](const std::string& client) { return "127.0.0.1 camera " + cameraOf(client); };
    for (const Case& row : Cases) {
        SCOPED_TRACE(row.client + " " + row.rule + " judge " + std::to_string(row.judge));
        const auto found = judged[row.judge].find({suiteOf(row.client), row.rule});
        ASSERT_NE(found, judged[row.judge].end()) << verdictText[row.judge];
        EXPECT_EQ(found->second.outcome, row.outcome) << found->second.text;
        // Judged over a fault's span, a failure names the fault.
        if (row.judge == Truth && row.outcome == "FAILED" && row.rule == "reconnect-backoff") {
            EXPECT_NE(found->second.text.find("during the password-change fault (truth line "), std::string::npos)
                << found->second.text;
        }
        // A failure shows the camera's own log lines.
        if (row.outcome == "FAILED") {
            const std::string& text = found->second.text;
            EXPECT_TRUE(text.find("line ") != std::string::npos
                        && (text.find("\"camera\":" + cameraOf(row.client) + ",") != std::string::npos
                            || text.find("/camera" + cameraOf(row.client) + "/") != std::string::npos))
                << text;
        }
    }
    // A client breaking a rule gets exactly that one FAILED.
    for (const Case& row : Cases) {
        if (row.outcome != "FAILED")
            continue;
        for (const std::string& rule : Rules)
            if (rule != row.rule) {
                const auto found = judged[row.judge].find({suiteOf(row.client), rule});
                ASSERT_NE(found, judged[row.judge].end());
                EXPECT_NE(found->second.outcome, "FAILED") << row.client << " also fails " << rule << ": "
                                                           << found->second.text;
            }
    }
    std::filesystem::remove(log);
    std::filesystem::remove(junit);
    std::filesystem::remove(truth);
    std::filesystem::remove(noFaults);
}

} // namespace

// Scenarios that cannot run: orvane-run exits 2 naming the file, line and
// column and what was expected there, and sends nothing to any server, even
// for steps before the fault.
#include "JobsimLog.h"
#include "JobsimProcess.h"
#include "RunnerProcess.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Every scenario below starts with a request to jobsim before its fault.
constexpr const char* Head = "name: bad\n"
                             "steps:\n"
                             "  - job-server: \"127.0.0.1:${JOB_PORT}\"\n"
                             "  - preset-list:\n";

struct BadCase {
    const char* name;
    const char* tail;  // after Head, from line 5
    const char* rows;  // a rows file, or nullptr
    const char* place; // file:line:column, the file's name only
    const char* says;
};

const BadCase BadCases[] = {
    {"NotYaml", "  - do-on: [1, 2\n", nullptr, "scenario.yaml:6:1", "not YAML"},
    {"UnknownStep", "  - fly-away:\n", nullptr, "scenario.yaml:5:5", "unknown step 'fly-away': expected one of"},
    {"UnknownSetting", "settings:\n  Colour: red\n", nullptr, "scenario.yaml:6:3",
     "unknown setting 'Colour': expected a key of orvane.ini"},
    {"UnknownExpectation", "  - do-on:\n    expect: {colour: red}\n", nullptr, "scenario.yaml:6:14",
     "unknown expectation 'colour'"},
    {"NumberExpected", "  - speed: fast\n", nullptr, "scenario.yaml:5:12", "expected a number for speed, found 'fast'"},
    {"NumberExpectedAfterVariables", "  - speed: \"${SPEED}\"\n", nullptr, "scenario.yaml:5:12",
     "expected a number for speed, found 'fast'"},
    {"PositionNotAComparison", "  - pan-left:\n    expect: {position: {pan: left}}\n", nullptr, "scenario.yaml:6:30",
     "expected a number, <N or >N for position.pan, found 'left'"},
    {"MissingVariable", "  - wait: {seconds: \"${PAUSE}\"}\n", nullptr, "scenario.yaml:5:22",
     "no value for the variable ${PAUSE}"},
    {"PasswordWritten", "  - add-camera: {ip: 127.0.0.1, port: 80, password: wren}\n", nullptr, "scenario.yaml:5:53",
     "expected password as a ${VARIABLE}"},
    {"RowShortOfAColumn", "  - speed: \"${ROW_SPEED}\"\n", "ROW_SPEED,NAME\n3,a\n4\n", "rows.csv:3:2",
     "expected 2 fields (1 found)"},
};

void PrintTo(const BadCase& bad, std::ostream* out) { *out << bad.name; }

class BadScenario : public ::testing::TestWithParam<BadCase> {};

TEST_P(BadScenario, ExitsTwoNamingThePlaceAndSendsNothing)
{
    const BadCase& bad = GetParam();
    ScratchFolder folder;
    const std::string log = folder.path() + "/jobsim.log";
    JobsimProcess jobsim({"--log", log});
    // JOB_PORT leads to a running jobsim, so a step sent too early would really arrive and be
    // logged. SPEED is given to all cases though few use it, and PAUSE is left out on purpose for
    // MissingVariable.
    std::vector<std::string> args{folder.write("scenario.yaml", std::string(Head) + bad.tail), "--set",
                                  "JOB_PORT=" + std::to_string(jobsim.port()), "--set", "SPEED=fast"};
    if (bad.rows) {
        args.push_back("--rows");
        args.push_back(folder.write("rows.csv", bad.rows));
    }

    const RunnerOutcome run = runScenario(args);
    EXPECT_EQ(run.exitCode, 2) << run.err;
    // The ": " after the place keeps a shorter column from matching a longer one: without it, an
    // expected 5:5 would also be found in 5:53.
    EXPECT_NE(run.err.find(folder.path() + "/" + bad.place + ": "), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(bad.says), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "");
    // Head's preset-list step would leave a request in this log, so an empty log shows that the
    // whole scenario is checked before its first step runs.
    EXPECT_TRUE(readJobsimLog(log).empty());
}

INSTANTIATE_TEST_SUITE_P(Files, BadScenario, ::testing::ValuesIn(BadCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(BadScenarioUse, ArgumentsThatNameNoScenarioExitTwoWithTheUsage)
{
    // In turn: no arguments at all, an option without its value, a --set without "=", and an
    // unknown option.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{}, {"--junit"}, {"a.yaml", "--set", "NOEQUALS"}, {"a.yaml", "--colour", "red"}}) {
        const RunnerOutcome run = runScenario(args);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_NE(run.err.find("usage: orvane-run SCENARIO.yaml"), std::string::npos) << run.err;
    }
}

} // namespace

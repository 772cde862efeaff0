/*
 * Runs a scenario from the command line and turns the outcome into an exit status. main() reads
 * the options and the scenario, then resolves it into cases: one a catalogue device, one a CSV
 * row, or a single one. Each case is then run by a ScenarioRunner, its steps are printed as they
 * end, and the results are gathered in a RunResult for the summary and the reports. Settings of a
 * scenario reach the console's own loader through environment variables that are set only for that
 * load.
 */
#include "ConsoleSettings.h"
#include "CatalogueSource.h"
#include "CsvRows.h"
#include "Reports.h"
#include "ScenarioReader.h"
#include "ScenarioRunner.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

// Exit statuses, so that a calling script can tell a failed expectation (1) from a scenario that
// could not be read or run (2).
constexpr int AllHeld = 0;
constexpr int OneFailed = 1;
constexpr int CannotRun = 2;

const char* const Usage =
    "usage: orvane-run SCENARIO.yaml [--set KEY=VALUE]... [--rows FILE.csv] [--junit FILE] [--report DIR]\n";

struct Options {
    std::string scenario;
    std::map<std::string, std::string> set;
    std::string rows;
    std::string junit;
    std::string report;
};

// Gives nothing, and so the usage text, for an unknown option, an option at the end without its
// value, a second scenario path, or no scenario at all.
std::optional<Options> parse(int argc, char** argv)
{
    Options options;
    for (int k = 1; k < argc; ++k) {
        const std::string arg = argv[k];
        const bool hasValue = k + 1 < argc;
        if (arg == "--set" && hasValue) {
            const std::string pair = argv[++k];
            const std::size_t equals = pair.find('=');
            // Split at the first equals sign: "A=b=c" sets A to "b=c" and "A=" sets it to empty,
            // while "=b" has no key and is refused. A key given twice keeps its last value.
            if (equals == std::string::npos || equals == 0)
                return std::nullopt;
            options.set[pair.substr(0, equals)] = pair.substr(equals + 1);
        } else if (arg == "--rows" && hasValue) {
            options.rows = argv[++k];
        } else if (arg == "--junit" && hasValue) {
            options.junit = argv[++k];
        } else if (arg == "--report" && hasValue) {
            options.report = argv[++k];
        } else if (arg.rfind("--", 0) != 0 && options.scenario.empty()) {
            options.scenario = arg;
        } else {
            return std::nullopt;
        }
    }
    if (options.scenario.empty())
        return std::nullopt;
    return options;
}

// The folder of this program, where the console's orvane.ini and modules are.
std::string programFolder()
{
    // On Linux this link leads to the running program's file, so the folder does not depend on the
    // working directory or on how the program was called.
    return std::filesystem::read_symlink("/proc/self/exe").parent_path().string();
}

// The console's settings with the scenario's own over those of orvane.ini
// and the environment: set as the environment would set them, read by the
// console's own reading, and taken back.
ConsoleSettings settingsFor(const Scenario& scenario, const std::string& folder)
{
    // The former value of each variable, with nullopt for one that was not set, so that putting
    // things back can tell an empty variable from a missing one.
    std::vector<std::pair<std::string, std::optional<std::string>>> before;
    for (const auto& [key, value] : scenario.settings) {
        std::string variable = "ORVANE_";
        // A key "Port" becomes ORVANE_PORT. The cast to unsigned char is needed because toupper is
        // undefined for negative values.
        for (const char c : key)
            variable += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        const char* old = std::getenv(variable.c_str());
        // Noted before setenv, which may replace the text that the pointer from getenv refers to.
        before.emplace_back(variable, old ? std::optional<std::string>(old) : std::nullopt);
        ::setenv(variable.c_str(), value.text.c_str(), 1);
    }
    ConsoleSettings settings = ConsoleSettings::load(folder);
    for (const auto& [variable, old] : before)
        if (old)
            ::setenv(variable.c_str(), old->c_str(), 1);
        else
            ::unsetenv(variable.c_str());
    return settings;
}

// One run of the scenario with its variables already filled in. The name goes before each printed
// step and is empty when there is a single run.
struct Case {
    std::string name;
    Scenario scenario;
};

void printProgress(const std::string& caseName, const StepResult& step)
{
    // The strings joined here live until the printf call is over, so their c_str() pointers hold
    // for that long.
    std::printf("%s%3d %-14s %9.4f s  %s\n", caseName.empty() ? "" : (caseName + "  ").c_str(), step.number,
                step.action.c_str(), step.seconds, step.passed ? "passed" : ("FAILED  " + step.message).c_str());
    // On a terminal each line shows as its step ends; into a pipe or a file
    // the lines are buffered, so a step costs no write of its own.
    static const bool terminal = isatty(STDOUT_FILENO);
    if (terminal)
        std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    const std::optional<Options> options = parse(argc, argv);
    if (!options) {
        std::fputs(Usage, stderr);
        return CannotRun;
    }
    // Every case is read, and every variable put in, before anything is sent.
    std::vector<Case> cases;
    try {
        const Scenario scenario = readScenario(options->scenario);
        // Looks a variable up in the --set options first and then in the environment; nullopt
        // tells the caller that neither has it.
        const auto fromOptions = [&](const std::string& name) -> std::optional<std::string> {
            if (const auto found = options->set.find(name); found != options->set.end())
                return found->second;
            if (const char* value = std::getenv(name.c_str()))
                return std::string(value);
            return std::nullopt;
        };
        // The catalogue comes first: a scenario that names one takes its cases from there, and a
        // --rows file is not read.
        if (!scenario.forEachKind.text.empty()) {
            // One case a device of the catalogue, its values as variables;
            // a catalogue that cannot be read makes the scenario one that
            // cannot run.
            const Written& kind = scenario.forEachKind;
            const Written& name = scenario.forEachName;
            std::vector<std::map<std::string, std::string>> devices;
            try {
                const std::string folder = programFolder();
                // The settings only: the steps name the devices' variables.
                Scenario settingsOnly = scenario;
                settingsOnly.steps.clear();
                // The catalogue's kind, name and settings can only use variables from the options
                // and the environment, since no device is known yet.
                devices = loadCatalogue(substituted(kind, fromOptions), substituted(name, fromOptions),
                                        settingsFor(resolved(settingsOnly, fromOptions), folder), folder);
            } catch (const ScenarioError&) {
                // Passed on untouched because it already names its own place; other failures get
                // the place where the catalogue's name is written.
                throw;
            } catch (const std::exception& failure) {
                throw ScenarioError(name.place, std::string("cannot load the catalogue: ") + failure.what());
            }
            for (const auto& device : devices) {
                // The device's own values win over --set and the environment, which fill in only
                // what the device does not have.
                const auto fromDevice = [&](const std::string& variable) -> std::optional<std::string> {
                    if (const auto found = device.find(variable); found != device.end())
                        return found->second;
                    return fromOptions(variable);
                };
                // The size is read before the case is added, so the numbers start at 1.
                cases.push_back({"device " + std::to_string(cases.size() + 1) + " (" + device.at("Location") + ")",
                                 resolved(scenario, fromDevice)});
            }
            if (cases.empty())
                throw ScenarioError(name.place, "expected devices in the catalogue, it holds none");
        } else if (options->rows.empty()) {
            cases.push_back({"", resolved(scenario, fromOptions)});
        } else {
            for (const Row& row : readRows(options->rows)) {
                // Same order as for devices: the row's value first, then --set, then the
                // environment.
                const auto fromRow = [&](const std::string& name) -> std::optional<std::string> {
                    if (const auto found = row.values.find(name); found != row.values.end())
                        return found->second;
                    return fromOptions(name);
                };
                cases.push_back({"row " + std::to_string(cases.size() + 1) + " (" + options->rows + ":" +
                                     std::to_string(row.line) + ")",
                                 resolved(scenario, fromRow)});
            }
        }
    } catch (const std::exception& bad) {
        // Reached by a bad scenario, rows file or catalogue alike; no case has run at this point.
        std::fprintf(stderr, "orvane-run: %s\n", bad.what());
        return CannotRun;
    }

    const std::string folder = programFolder();
    RunResult run;
    // Taken from the first case, whose variables are filled in; a scenario without a name goes by
    // the path given.
    run.scenario = cases.front().scenario.name.empty() ? options->scenario : cases.front().scenario.name;
    run.file = options->scenario;
    // Devices count like rows: each case is then one test in the reports and is called a row in
    // the summary.
    run.rows = !options->rows.empty() || !cases.front().scenario.forEachKind.text.empty();
    try {
        for (const Case& c : cases) {
            // A new runner for each case, so nothing the runner holds passes from one case to the
            // next. The callback refers to c, which outlives the runner.
            ScenarioRunner runner(folder, options->report,
                                  [&](const StepResult& step) { printProgress(c.name, step); });
            // The settings are loaded again for each case, because its variables may have given
            // them other values.
            run.cases.push_back(runner.run(c.scenario, settingsFor(c.scenario, folder), c.name));
        }
        // Written only after the last case: an exception from a run goes straight to the handler
        // below, and then neither report is made.
        if (!options->junit.empty())
            writeJunit(run, options->junit);
        if (!options->report.empty())
            writeHtmlReport(run, options->report);
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "orvane-run: %s\n", failure.what());
        return CannotRun;
    }
    // Counts cases, not steps: a single run with three failed steps prints "0 of 1 runs passed"
    // and ends with status 1.
    std::size_t failed = 0;
    double seconds = 0;
    for (const CaseResult& c : run.cases) {
        failed += c.passed() ? 0 : 1;
        seconds += c.seconds;
    }
    std::printf("%s: %zu of %zu %s passed in %.6f s\n", run.scenario.c_str(), run.cases.size() - failed,
                run.cases.size(), run.rows ? "rows" : "runs", seconds);
    return failed ? OneFailed : AllHeld;
}

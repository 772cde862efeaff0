#pragma once
#include "ConsoleSettings.h"
#include "Scenario.h"
#include "StepResult.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class AlarmListener;
class HeadPosition;
class HeadlessConsole;

// Runs a resolved scenario's steps, in order, through the console's own
// messaging, device commands and player, and checks each step's
// expectations. A failed expectation fails its step and the run goes on; a
// step whose action fails (the window would show its error box) ends the
// case there.
class ScenarioRunner {
public:
    // Told as each step ends, for the progress line.
    using Progress = std::function<void(const StepResult&)>;

    // `snapshots`: the folder the picture at each camera expectation is
    // saved in; empty: none saved.
    ScenarioRunner(std::string programFolder, std::string snapshots, Progress progress);
    ~ScenarioRunner();

    // The steps with a console of their own, made with `settings`.
    CaseResult run(const Scenario& scenario, const ConsoleSettings& settings, const std::string& caseName);

private:
    StepResult runStep(const Step& step, int number);
    void act(const Step& step);
    // Every expectation of the step; the first that does not hold, or nothing.
    std::string unmet(const Step& step, std::uint64_t traceFrom);
    std::string streamState() const;
    // The head position expectations of the step; the first that does not
    // hold within its time-out, or nothing.
    std::string unmetPosition(const Step& step);
    // Saves the picture on show beside the report, named in the result.
    void snapshot(StepResult& result);

    std::string programFolder_;
    std::string snapshots_;
    Progress progress_;
    std::string caseName_;
    std::unique_ptr<HeadlessConsole> console_;
    std::unique_ptr<AlarmListener> alarms_;
    std::unique_ptr<HeadPosition> head_;
    std::size_t alarmsWaitedFor_ = 0; // the lines that waits have taken
    ConsoleSettings settings_;
    std::vector<std::map<std::string, std::string>> catalogue_; // the devices loaded
    std::map<std::string, std::string> picked_;                 // the device picked
};

#pragma once
#include "Trace.h"

#include <memory>
#include <string>
#include <vector>

// What became of one step.
struct StepResult {
    int number = 0; // from 1
    std::string action;
    std::string place; // file:line:column
    bool passed = true;
    bool actionFailed = false; // the action itself failed: the case ends here
    std::string message; // why it failed: the step, what was expected, what came
    double seconds = 0;
    std::vector<std::shared_ptr<const TraceEntry>> trace; // entries added during the step
    std::string snapshotFile; // the picture at a camera expectation; empty without one
};

// One run of the steps: the whole scenario, or one row of it.
struct CaseResult {
    std::string name;
    std::vector<StepResult> steps;
    double seconds = 0;

    bool passed() const
    {
        for (const StepResult& step : steps)
            if (!step.passed)
                return false;
        return true;
    }
    // The first failure's message; empty when every step held.
    std::string failure() const
    {
        for (const StepResult& step : steps)
            if (!step.passed)
                return step.message;
        return {};
    }
};

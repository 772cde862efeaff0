#pragma once
#include "StepResult.h"

#include <string>
#include <vector>

// What a run came to, for the reports.
struct RunResult {
    std::string scenario;   // its name
    std::string file;
    bool rows = false;      // one case per row, else one case of every step
    std::vector<CaseResult> cases;
};

// JUnit XML as CI servers read it: one test suite for the scenario, a test
// case per row, or per step without rows; a failure's message names the
// step, its place in the file, what was expected and what came; times in
// seconds. Throws Failure when the file cannot be written.
void writeJunit(const RunResult& run, const std::string& file);

// One self-contained HTML page (no script, nothing from outside) in `folder`,
// index.html: every step with its time, verdict, the request and reply and
// the other trace entries of the step, and the picture at each camera
// expectation, inline, from the PNG saved beside the page.
void writeHtmlReport(const RunResult& run, const std::string& folder);

#pragma once
#include <string>
#include <vector>

// What one run of orvane-run came to.
struct RunnerOutcome {
    int exitCode = -1; // -1: it did not exit by itself
    std::string out;
    std::string err;
};

// Runs orvane-run with `args` to its end (ctest's time-out bounds it).
RunnerOutcome runScenario(const std::vector<std::string>& args);

// A folder of the test's own, removed with the object.
class ScratchFolder {
public:
    ScratchFolder();
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::string& path() const { return path_; }
    // Writes `text` to a file of the folder; returns its path.
    std::string write(const std::string& name, const std::string& text) const;
    std::string read(const std::string& name) const;

private:
    std::string path_;
};

// The JUnit file as python3-junitparser reads it: one line per figure
// ("tests N", "failures N", "time T") then one "case NAME|RESULT|MESSAGE"
// line per test case, RESULT "passed" or "failed".
std::string junitAsRead(const std::string& file);

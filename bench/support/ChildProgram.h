#pragma once
#include <sys/types.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

// Takes the first whole line (without its end) out of what a child has
// written so far; nothing while no line is whole.
std::optional<std::string> takeLine(std::string& pending);

// How a program run by runChild ended.
struct ChildRun {
    bool succeeded = false; // exited, with status 0
    int status = 0;         // as waitpid gives it
    std::string out;        // all it wrote on its standard output (after the lines read)
    long peakKiB = 0;       // its peak resident size
    double startedMs = 0;   // monotonicMilliseconds() just before it was started
};

// A program running beside the benchmark, its standard input and output
// piped to it; its standard error stays the benchmark's.
class ChildProgram {
public:
    // `args`: the program's path first.
    explicit ChildProgram(const std::vector<std::string>& args);
    ~ChildProgram();
    ChildProgram(const ChildProgram&) = delete;
    ChildProgram& operator=(const ChildProgram&) = delete;

    // Small texts only: they fit the pipe, so writing never waits on the child.
    void write(const std::string& text);
    // The next line it writes, without its end; empty at its end.
    std::string readLine();
    // Closes its input, reads the rest of its output and waits for its end.
    ChildRun finish();

private:
    pid_t pid_ = -1;
    double startedMs_ = 0;
    int in_ = -1;  // its standard input
    int out_ = -1; // its standard output
    std::string pending_;
};

// Runs `args` to its end, with `input` on its standard input.
ChildRun runChild(const std::vector<std::string>& args, const std::string& input = {});

// Processor time (user and system) of a running process so far, in milliseconds.
double processorMs(pid_t pid);

// Returns once the process has used no processor time for a while: a
// stream's session has ended and its pipeline is gone. Throws when it is
// still busy after 30 s.
void waitUntilIdle(pid_t pid);

template <typename T, typename Less = std::less<T>>
T median(std::vector<T> values, Less less = {})
{
    std::sort(values.begin(), values.end(), less);
    return values[values.size() / 2];
}

/*
 * Runs orvane-run as a child process for the tests and returns its exit code with all it printed,
 * and keeps scratch folders that last as long as their object. The child's output goes to
 * temporary files instead of pipes, so the parent can wait for the end first and read afterwards
 * without the child blocking on a full pipe.
 */
#include "RunnerProcess.h"

#include "TiedChild.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace {

std::string readAll(int fd)
{
    // The child wrote through the same open file, which leaves the shared offset at the end;
    // without going back, read would return nothing.
    lseek(fd, 0, SEEK_SET);
    std::string text;
    char buffer[4096];
    ssize_t got;
    while ((got = read(fd, buffer, sizeof buffer)) > 0)
        text.append(buffer, static_cast<std::size_t>(got));
    return text;
}

int temporaryFile()
{
    char name[] = "/tmp/orvane-run-XXXXXX";
    const int fd = mkstemp(name);
    if (fd < 0)
        throw std::runtime_error("mkstemp failed");
    // The file lives on until its descriptors are closed, so nothing stays in /tmp even if the
    // test dies.
    unlink(name);
    return fd;
}

} // namespace

RunnerOutcome runScenario(const std::vector<std::string>& args)
{
    const int out = temporaryFile();
    const int err = temporaryFile();
    const pid_t pid = startTiedChild(ORVANE_RUN_PATH, args, out, err);
    int status = 0;
    // A signal can interrupt waitpid, so it is repeated.
    while (waitpid(pid, &status, 0) < 0) {
    }
    RunnerOutcome outcome;
    // A child ended by a signal gives -1, which no real exit code equals.
    outcome.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    outcome.out = readAll(out);
    outcome.err = readAll(err);
    close(out);
    close(err);
    return outcome;
}

ScratchFolder::ScratchFolder()
{
    char name[] = "/tmp/orvane-scenario-XXXXXX";
    if (!mkdtemp(name))
        throw std::runtime_error("mkdtemp failed");
    path_ = name;
}

ScratchFolder::~ScratchFolder()
{
    // With an error_code, remove_all reports file errors without throwing, and an exception
    // leaving a destructor would end the program.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::string ScratchFolder::write(const std::string& name, const std::string& text) const
{
    const std::string file = path_ + "/" + name;
    std::ofstream(file, std::ios::binary) << text;
    return file;
}

std::string ScratchFolder::read(const std::string& name) const
{
    std::ifstream in(path_ + "/" + name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string junitAsRead(const std::string& file)
{
    // The reader's error output joins the returned text, so a failed check can show it.
    const std::string command = std::string(JUNIT_PYTHON) + " " + JUNIT_READER + " '" + file + "' 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        throw std::runtime_error("cannot start python3");
    std::string text;
    char buffer[4096];
    std::size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        text.append(buffer, got);
    pclose(pipe);
    return text;
}

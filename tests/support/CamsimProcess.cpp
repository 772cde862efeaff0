/*
 * Starts camsim as a child and reads its output until it has announced each camera asked for, and
 * its discovery port when the options name one. The constructor either ends with all of that known
 * or throws, so the accessors have no half-started camsim to deal with. The static run shares none
 * of that state: it starts a child of its own, waits for its end and returns its exit status with
 * both outputs.
 */
#include "CamsimProcess.h"

#include "TiedChild.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <sstream>
#include <stdexcept>

namespace {

// Camsim renders its scenes before it listens; under the sanitizers that takes a while.
constexpr auto StartLimit = std::chrono::seconds(60);

// A child ended by a signal gives 128 plus the signal's number, as a shell reports it: SIGKILL (9)
// comes back as 137.
int exitStatus(pid_t pid)
{
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::string readAll(int fd)
{
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<std::size_t>(n));
    return text;
}

// camera N "NAME" onvif URL main URL sub URL
CameraAddresses parseAnnouncement(const std::string& line)
{
    CameraAddresses camera;
    // With no quote in the line, open + 1 wraps round to 0 and the second search fails too, so the
    // check below covers both cases.
    const auto open = line.find('"'), close = line.find('"', open + 1);
    if (open == std::string::npos || close == std::string::npos)
        throw std::runtime_error("unexpected line from camsim: " + line);
    camera.name = line.substr(open + 1, close - open - 1);
    std::istringstream rest(line.substr(close + 1));
    std::string word;
    while (rest >> word) {
        std::string value;
        rest >> value;
        if (word == "onvif")
            camera.deviceUrl = value;
        else if (word == "main")
            camera.mainUri = value;
        else if (word == "sub")
            camera.subUri = value;
    }
    const auto colon = camera.deviceUrl.rfind(':');
    camera.onvifPort = colon == std::string::npos ? 0 : std::atoi(camera.deviceUrl.c_str() + colon + 1);
    if (camera.onvifPort == 0 || camera.mainUri.empty() || camera.subUri.empty())
        throw std::runtime_error("unexpected line from camsim: " + line);
    return camera;
}

} // namespace

CamsimProcess::CamsimProcess(int cameras, const std::vector<std::string>& options)
{
    std::vector<std::string> args{"--cameras", std::to_string(cameras), "--port", "0", "--rtsp-port", "0"};
    const bool discovery = std::find(options.begin(), options.end(), "--discovery-port") != options.end();
    if (!discovery)
        args.push_back("--no-discovery");
    args.insert(args.end(), options.begin(), options.end());
    child_ = std::make_unique<WatchedChild>("camsim", CAMSIM_PATH, args);
    const int out = child_->takeOutput();

    // Its run, one line per camera once camsim listens, then the discovery port's.
    std::string pending;
    const auto deadline = std::chrono::steady_clock::now() + StartLimit;
    while (static_cast<int>(cameras_.size()) < cameras || (discovery && discoveryPort_ == 0)) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd ready{out, POLLIN, 0};
        char buffer[1024];
        ssize_t n = 0;
        // Each poll gets only the time left to the one deadline, so output that trickles in cannot
        // stretch the limit. Timeout, end of output and error all leave the loop for the check
        // after it.
        if (left.count() <= 0 || poll(&ready, 1, static_cast<int>(left.count())) <= 0
            || (n = read(out, buffer, sizeof buffer)) <= 0)
            break;
        pending.append(buffer, static_cast<std::size_t>(n));
        // A read can end in the middle of a line; the unfinished rest stays in pending until a
        // later read completes it.
        for (auto end = pending.find('\n'); end != std::string::npos; end = pending.find('\n')) {
            const std::string line = pending.substr(0, end);
            if (line.rfind("discovery udp ", 0) == 0)
                discoveryPort_ = std::atoi(line.c_str() + 14);
            else if (line.rfind("camsim: ", 0) == 0)
                firstLine_ = line;
            else
                cameras_.push_back(parseAnnouncement(line));
            pending.erase(0, end + 1);
        }
    }
    close(out);
    if (static_cast<int>(cameras_.size()) < cameras || (discovery && discoveryPort_ == 0)) {
        child_->kill();
        throw std::runtime_error("camsim did not start");
    }
}

CamsimProcess::~CamsimProcess() = default;

CamsimProcess::Run CamsimProcess::run(const std::vector<std::string>& args)
{
    char outName[] = "/tmp/camsim-out-XXXXXX";
    char errName[] = "/tmp/camsim-err-XXXXXX";
    const int out = mkstemp(outName), err = mkstemp(errName);
    // The open descriptors keep the files usable after their names are gone, so nothing is left in
    // /tmp once they are closed.
    unlink(outName);
    unlink(errName);
    const pid_t pid = startTiedChild(CAMSIM_PATH, args, out, err);
    Run run{exitStatus(pid), "", ""};
    // The child's writes move the offset it shares with these descriptors, so reading has to go
    // back to the start.
    lseek(out, 0, SEEK_SET);
    lseek(err, 0, SEEK_SET);
    run.out = readAll(out);
    run.err = readAll(err);
    close(out);
    close(err);
    return run;
}


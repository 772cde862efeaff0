#include "catalogue/jet/IsolatedCall.h"

#include "form/Failure.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <csignal>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {
constexpr char Succeeded = 'K';
constexpr char Failed = 'E';

// A file descriptor closed when it goes out of scope.
class OwnedFd {
public:
    explicit OwnedFd(int fd = -1) : fd_(fd) {}
    ~OwnedFd() { reset(); }
    OwnedFd(const OwnedFd&) = delete;
    OwnedFd& operator=(const OwnedFd&) = delete;
    int get() const { return fd_; }
    void reset()
    {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_;
};

void writeAll(int fd, const char* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            _exit(2);
        data += n;
        size -= static_cast<std::size_t>(n);
    }
}

std::string readAll(int fd)
{
    std::string out;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return out;
        out.append(buffer, static_cast<std::size_t>(n));
    }
}

// The address space the process has now, from /proc/self/statm (in pages).
std::size_t currentAddressSpace()
{
    std::size_t pages = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%zu", &pages) != 1)
            pages = 0;
        std::fclose(statm);
    }
    return pages * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

// Reads fd to its end; false when the deadline came first.
bool readUntil(int fd, std::chrono::steady_clock::time_point deadline, std::string& out)
{
    char buffer[65536];
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline
                                                                               - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        pollfd ready{fd, POLLIN, 0};
        const int polled = ::poll(&ready, 1, static_cast<int>(std::min<long long>(left.count(), 1000)));
        if (polled < 0 && errno != EINTR)
            return false;
        if (polled <= 0)
            continue;
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return true;
        out.append(buffer, static_cast<std::size_t>(n));
    }
}

[[noreturn]] void runChild(const std::function<std::string()>& work, int out, int err, std::size_t memoryCeiling)
{
    ::dup2(err, STDERR_FILENO);
    const rlimit memory{memoryCeiling, memoryCeiling};
    ::setrlimit(RLIMIT_AS, &memory);
    char status = Succeeded;
    std::string payload;
    try {
        payload = work();
    } catch (const std::exception& e) {
        status = Failed;
        payload = e.what();
    } catch (...) {
        status = Failed;
        payload = "unknown failure";
    }
    // The status comes last so the parent learns it only from a complete answer.
    writeAll(out, payload.data(), payload.size());
    writeAll(out, &status, 1);
    _exit(0);
}

// The last non-empty line the child wrote to stderr.
std::string lastMessage(int errFd)
{
    ::lseek(errFd, 0, SEEK_SET);
    std::string text = readAll(errFd);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    const auto lineStart = text.rfind('\n');
    return lineStart == std::string::npos ? text : text.substr(lineStart + 1);
}

std::string describeEnd(int status)
{
    if (WIFSIGNALED(status))
        return std::string("the reader stopped on signal ") + std::to_string(WTERMSIG(status)) + " ("
               + ::strsignal(WTERMSIG(status)) + ")";
    return "the reader ended with status " + std::to_string(WEXITSTATUS(status));
}
}

std::string runIsolated(const std::function<std::string()>& work, std::chrono::milliseconds timeLimit,
                        std::size_t memoryHeadroom)
{
    const std::size_t memoryCeiling = currentAddressSpace() + memoryHeadroom;
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0)
        throw Failure(std::string("Cannot start the database reader: ") + std::strerror(errno));
    OwnedFd readEnd(pipeFds[0]);
    OwnedFd writeEnd(pipeFds[1]);
    OwnedFd errors(::memfd_create("jet-reader-stderr", MFD_CLOEXEC));
    if (errors.get() < 0)
        throw Failure(std::string("Cannot start the database reader: ") + std::strerror(errno));

    const pid_t child = ::fork();
    if (child < 0)
        throw Failure(std::string("Cannot start the database reader: ") + std::strerror(errno));
    if (child == 0)
        runChild(work, writeEnd.get(), errors.get(), memoryCeiling);

    writeEnd.reset();
    std::string output;
    const bool finished = readUntil(readEnd.get(), std::chrono::steady_clock::now() + timeLimit, output);
    if (!finished)
        ::kill(child, SIGKILL);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    const bool exitedCleanly = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (exitedCleanly && !output.empty()) {
        const char outcome = output.back();
        output.pop_back();
        if (outcome == Succeeded)
            return output;
        if (outcome == Failed)
            throw Failure(output);
    }
    std::string reason = finished ? describeEnd(status)
                                  : "the reader did not finish within " + std::to_string(timeLimit.count() / 1000)
                                        + " seconds";
    if (const std::string message = lastMessage(errors.get()); !message.empty())
        reason += "; libmdb said: " + message;
    throw Failure(reason);
}

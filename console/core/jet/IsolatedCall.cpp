#include "IsolatedCall.h"

#include "Failure.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <csignal>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <malloc.h>
#include <optional>
#include <poll.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {
// Each message on the pipe: its kind, its length, its bytes. The child ends
// with Succeeded or Failed, so the parent learns the outcome only from a
// complete answer.
constexpr char Data = 'D';
constexpr char Succeeded = 'K';
constexpr char Failed = 'E';
constexpr std::size_t HeaderSize = 1 + sizeof(std::uint32_t);
constexpr std::size_t ReadSize = std::size_t{1} << 16;
// A larger pipe lets the child run ahead of the parent with fewer switches.
constexpr int PipeSize = 1 << 20;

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

// A child process that is stopped and reaped when it goes out of scope
// before it ended by itself.
class ChildProcess {
public:
    explicit ChildProcess(pid_t pid) : pid_(pid) {}
    ~ChildProcess()
    {
        if (!status_) {
            ::kill(pid_, SIGKILL);
            wait();
        }
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    void kill() { ::kill(pid_, SIGKILL); }
    int wait()
    {
        if (!status_) {
            int status = 0;
            while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
            }
            status_ = status;
        }
        return *status_;
    }

private:
    pid_t pid_;
    std::optional<int> status_;
};

void writeAll(int fd, iovec* parts, int count)
{
    while (count > 0) {
        const ssize_t n = ::writev(fd, parts, count);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            _exit(2);
        auto left = static_cast<std::size_t>(n);
        while (count > 0 && left >= parts->iov_len) {
            left -= parts->iov_len;
            ++parts;
            --count;
        }
        if (count > 0) {
            parts->iov_base = static_cast<char*>(parts->iov_base) + left;
            parts->iov_len -= left;
        }
    }
}

void sendMessage(int fd, char kind, std::string_view bytes)
{
    char header[HeaderSize];
    header[0] = kind;
    const auto length = static_cast<std::uint32_t>(bytes.size());
    std::memcpy(header + 1, &length, sizeof length);
    iovec parts[] = {{header, HeaderSize}, {const_cast<char*>(bytes.data()), bytes.size()}};
    writeAll(fd, parts, bytes.empty() ? 1 : 2);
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

[[noreturn]] void runChild(const std::function<void(ParentChannel&)>& work, int out, int err,
                           std::size_t memoryCeiling)
{
    ::dup2(err, STDERR_FILENO);
    const rlimit memory{memoryCeiling, memoryCeiling};
    ::setrlimit(RLIMIT_AS, &memory);
    ParentChannel channel(out);
    try {
        work(channel);
        sendMessage(out, Succeeded, {});
    } catch (const std::exception& e) {
        sendMessage(out, Failed, e.what());
    } catch (...) {
        sendMessage(out, Failed, "unknown failure");
    }
    _exit(0);
}

// The child's answer as it arrives: complete messages go to the receiver, the
// closing one is kept.
class AnswerReader {
public:
    AnswerReader(const std::function<void(std::string_view)>& receive, std::size_t largestMessage)
        : receive_(receive), largestMessage_(largestMessage), buffer_(ReadSize)
    {
    }

    // Reads what the pipe holds; false at its end.
    bool readFrom(int fd)
    {
        if (buffer_.size() - filled_ < ReadSize)
            buffer_.resize(std::max(buffer_.size() * 2, filled_ + ReadSize));
        const ssize_t n = ::read(fd, buffer_.data() + filled_, buffer_.size() - filled_);
        if (n < 0)
            return errno == EINTR || errno == EAGAIN;
        if (n == 0)
            return false;
        filled_ += static_cast<std::size_t>(n);
        deliver();
        return true;
    }

    bool malformed() const { return malformed_; }
    // The closing message: its kind and text, when it came.
    std::optional<std::pair<char, std::string>> outcome() const { return outcome_; }

private:
    void deliver()
    {
        std::size_t at = 0;
        while (!malformed_ && filled_ - at >= HeaderSize) {
            std::uint32_t length = 0;
            std::memcpy(&length, buffer_.data() + at + 1, sizeof length);
            if (length > largestMessage_) {
                malformed_ = true;
                break;
            }
            if (filled_ - at - HeaderSize < length)
                break;
            const char kind = buffer_[at];
            const std::string_view bytes(buffer_.data() + at + HeaderSize, length);
            at += HeaderSize + length;
            if (outcome_ || (kind != Data && kind != Succeeded && kind != Failed))
                malformed_ = true;
            else if (kind == Data)
                receive_(bytes);
            else
                outcome_.emplace(kind, std::string(bytes));
        }
        // What is left is the start of a message; keep it at the front.
        std::memmove(buffer_.data(), buffer_.data() + at, filled_ - at);
        filled_ -= at;
    }

    const std::function<void(std::string_view)>& receive_;
    std::size_t largestMessage_;
    std::vector<char> buffer_;
    std::size_t filled_ = 0;
    bool malformed_ = false;
    std::optional<std::pair<char, std::string>> outcome_;
};

// Reads the answer to its end; false when the deadline came first.
bool readUntil(int fd, std::chrono::steady_clock::time_point deadline, AnswerReader& answer)
{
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
        if (!answer.readFrom(fd) || answer.malformed())
            return true;
    }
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

void ParentChannel::send(std::string_view message)
{
    sendMessage(fd_, Data, message);
}

void runIsolated(const std::function<void(ParentChannel&)>& work,
                 const std::function<void(std::string_view message)>& receive, std::chrono::milliseconds timeLimit,
                 std::size_t memoryHeadroom)
{
    const std::size_t memoryCeiling = currentAddressSpace() + memoryHeadroom;
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0)
        throw Failure(std::string("Cannot start the database reader: ") + std::strerror(errno));
    OwnedFd readEnd(pipeFds[0]);
    OwnedFd writeEnd(pipeFds[1]);
    ::fcntl(writeEnd.get(), F_SETPIPE_SZ, PipeSize); // a hint: the default size works too
    OwnedFd errors(::memfd_create("jet-reader-stderr", MFD_CLOEXEC));
    if (errors.get() < 0)
        throw Failure(std::string("Cannot start the database reader: ") + std::strerror(errno));

    // Freed heap pages go back to the system first: after the fork both
    // processes would otherwise copy each such page they write to.
    ::malloc_trim(0);
    const pid_t pid = ::fork();
    if (pid < 0)
        throw Failure(std::string("Cannot start the database reader: ") + std::strerror(errno));
    if (pid == 0)
        runChild(work, writeEnd.get(), errors.get(), memoryCeiling);

    ChildProcess child(pid);
    writeEnd.reset();
    // The child cannot hold more than its ceiling, so no sound message is larger.
    AnswerReader answer(receive, memoryCeiling);
    const bool finished = readUntil(readEnd.get(), std::chrono::steady_clock::now() + timeLimit, answer);
    if (!finished || answer.malformed())
        child.kill();
    const int status = child.wait();
    const auto outcome = answer.outcome();
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0 && !answer.malformed() && outcome) {
        if (outcome->first == Succeeded)
            return;
        throw Failure(outcome->second);
    }
    std::string reason = !finished ? "the reader did not finish within " + std::to_string(timeLimit.count() / 1000)
                                         + " seconds"
                         : answer.malformed() ? std::string("the reader sent a malformed answer")
                                              : describeEnd(status);
    if (const std::string message = lastMessage(errors.get()); !message.empty())
        reason += "; libmdb said: " + message;
    throw Failure(reason);
}

/*
 * Collects short text lines sent over loopback TCP, on a background thread. The constructor binds
 * the socket and starts serve(), which accepts one connection at a time and hands it to take();
 * take() stores the line under guard_, the lock that lines() and dropped() also use. A pipe
 * carries the stop signal: the destructor writes one byte that nobody reads, so the pipe stays
 * readable and ends a wait in take() and then the one in serve().
 */
#include "AlarmListener.h"

#include "Failure.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace {

constexpr std::size_t MaxLine = 256;
constexpr std::size_t MaxLines = 1000;
constexpr auto ConnectionLimit = std::chrono::seconds(2);

} // namespace

AlarmListener::AlarmListener(int port)
{
    listening_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    ::setsockopt(listening_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (listening_ < 0 || ::bind(listening_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listening_, 16) != 0 || ::pipe2(stop_, O_CLOEXEC) != 0) {
        const std::string why = std::strerror(errno);
        if (listening_ >= 0)
            ::close(listening_);
        throw Failure("cannot listen for alarm lines on 127.0.0.1:" + std::to_string(port) + ": " + why);
    }
    // Asked back from the socket, because with port 0 the system picks the number and port() must
    // tell the real one.
    socklen_t length = sizeof address;
    ::getsockname(listening_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    // Started last: the thread polls the socket and the pipe at once, so both must exist by now.
    thread_ = std::thread([this] { serve(); });
}

AlarmListener::~AlarmListener()
{
    const char byte = 0;
    (void)!::write(stop_[1], &byte, 1);
    // The thread may still be polling the descriptors, so they are closed only after it has ended.
    thread_.join();
    ::close(listening_);
    ::close(stop_[0]);
    ::close(stop_[1]);
}

std::vector<std::string> AlarmListener::lines() const
{
    const std::lock_guard lock(guard_);
    return lines_;
}

std::size_t AlarmListener::dropped() const
{
    const std::lock_guard lock(guard_);
    return dropped_;
}

void AlarmListener::serve()
{
    for (;;) {
        pollfd watched[] = {{listening_, POLLIN, 0}, {stop_[0], POLLIN, 0}};
        if (::poll(watched, 2, -1) < 0 && errno != EINTR)
            return;
        if (watched[1].revents)
            return;
        if (!(watched[0].revents & POLLIN))
            continue;
        const int connection = ::accept4(listening_, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0)
            continue;
        take(connection);
        ::close(connection);
    }
}

void AlarmListener::take(int connection)
{
    // One deadline for the whole connection, not for each read: a peer that sends a byte now and
    // then cannot hold the thread longer.
    const auto deadline = std::chrono::steady_clock::now() + ConnectionLimit;
    std::string line;
    char buffer[MaxLine];
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            break;
        pollfd watched[] = {{connection, POLLIN, 0}, {stop_[0], POLLIN, 0}};
        if (::poll(watched, 2, static_cast<int>(left.count())) <= 0 || watched[1].revents)
            break;
        // Asks only for the room left, so a line never passes 256 bytes: with 200 held, at most 56
        // more. The loop ends at 256, so the count asked for is never zero.
        const ssize_t got = ::read(connection, buffer, MaxLine - line.size());
        if (got <= 0)
            break;
        line.append(buffer, static_cast<std::size_t>(got));
        if (line.size() >= MaxLine || line.find('\n') != std::string::npos)
            break;
    }
    // Keeps what stands before the first CR or LF: "a\r\nb" is stored as "a". Text without a line
    // end is kept too, when the peer closes or the time runs out.
    const std::size_t end = line.find_first_of("\r\n");
    if (end != std::string::npos)
        line.resize(end);
    if (line.empty())
        return;
    const std::lock_guard lock(guard_);
    if (lines_.size() < MaxLines)
        lines_.push_back(std::move(line));
    else
        ++dropped_;
}

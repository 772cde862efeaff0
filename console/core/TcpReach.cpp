#include "TcpReach.h"

#include "HttpTransport.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <utility>

namespace {

using Clock = std::chrono::steady_clock;

struct FreeAddresses {
    void operator()(addrinfo* list) const { freeaddrinfo(list); }
};

struct Descriptor {
    int fd;
    ~Descriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

std::string lowerFirst(std::string text)
{
    if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z')
        text[0] = static_cast<char>(text[0] - 'A' + 'a');
    return text;
}

TcpReach failed(int error)
{
    if (error == ECONNREFUSED)
        return {TcpReach::Outcome::Refused, "connection refused"};
    return {TcpReach::Outcome::Unreachable, lowerFirst(std::strerror(error))};
}

std::string seconds(std::chrono::milliseconds within)
{
    const auto whole = std::chrono::duration_cast<std::chrono::seconds>(within).count();
    return whole * 1000 == within.count() ? std::to_string(whole) + " s" : std::to_string(within.count()) + " ms";
}

const TcpReach GivenUp{TcpReach::Outcome::Cancelled, "given up"};

// One address: connected (the socket handed to `kept` when given), or why
// not, by the deadline. A cancel shuts the socket down, which ends the wait.
TcpReach connectTo(const addrinfo& address, Clock::time_point deadline, std::chrono::milliseconds within,
                   HttpCancel* cancel, int* kept)
{
    Descriptor socket{::socket(address.ai_family, address.ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC,
                               address.ai_protocol)};
    if (socket.fd < 0)
        return failed(errno);
    const auto connected = [&] {
        if (kept)
            *kept = std::exchange(socket.fd, -1);
        return TcpReach{TcpReach::Outcome::Connected, ""};
    };
    if (::connect(socket.fd, address.ai_addr, address.ai_addrlen) == 0)
        return connected();
    if (errno != EINPROGRESS)
        return failed(errno);
    // Watched once the connection is under way: a socket shut down before
    // would still connect.
    const CancelWatch watch(cancel, socket.fd);
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0)
            return {TcpReach::Outcome::TimedOut, "no connection within " + seconds(within)};
        pollfd ready{socket.fd, POLLOUT, 0};
        const int polled = ::poll(&ready, 1, static_cast<int>(left.count()));
        if (polled < 0 && errno == EINTR)
            continue;
        if (polled < 0)
            return failed(errno);
        if (polled == 0)
            continue; // the deadline is looked at again
        if (cancel && cancel->cancelled())
            return GivenUp;
        int error = 0;
        socklen_t size = sizeof error;
        ::getsockopt(socket.fd, SOL_SOCKET, SO_ERROR, &error, &size);
        return error == 0 ? connected() : failed(error);
    }
}

} // namespace

TcpReach reachTcp(const std::string& host, int port, std::chrono::milliseconds within, HttpCancel* cancel, int* kept)
{
    const auto deadline = Clock::now() + within;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const int resolved = ::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found);
    if (resolved != 0)
        return {TcpReach::Outcome::Unreachable, "no such host (" + lowerFirst(::gai_strerror(resolved)) + ")"};
    const std::unique_ptr<addrinfo, FreeAddresses> addresses(found);
    TcpReach last;
    for (const addrinfo* address = found; address; address = address->ai_next) {
        if (cancel && cancel->cancelled())
            return GivenUp;
        last = connectTo(*address, deadline, within, cancel, kept);
        if (last.connected() || last.outcome == TcpReach::Outcome::TimedOut || last.outcome == TcpReach::Outcome::Cancelled)
            return last;
    }
    return last;
}

#include "LoopbackListener.h"

#include <arpa/inet.h>
#include <cerrno>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
constexpr int kGenerousMs = 10000;

// A socket bound to 127.0.0.1 at a free port; returns the port.
std::uint16_t bindLoopback(int& fd)
{
    fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    EXPECT_GE(fd, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    socklen_t size = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
    return ntohs(address.sin_port);
}
} // namespace

LoopbackListener::LoopbackListener()
{
    port_ = bindLoopback(listenFd_);
    EXPECT_EQ(::listen(listenFd_, 8), 0);
}

LoopbackListener::~LoopbackListener()
{
    if (connectionFd_ >= 0)
        ::close(connectionFd_);
    ::close(listenFd_);
}

bool LoopbackListener::hasPendingConnection()
{
    pollfd waiting { listenFd_, POLLIN, 0 };
    return ::poll(&waiting, 1, 0) == 1;
}

bool LoopbackListener::waitReadable(int fd)
{
    pollfd waiting { fd, POLLIN, 0 };
    return ::poll(&waiting, 1, kGenerousMs) == 1;
}

void LoopbackListener::accept()
{
    ASSERT_TRUE(waitReadable(listenFd_)) << "no connection came";
    if (connectionFd_ >= 0)
        ::close(connectionFd_);
    connectionFd_ = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    ASSERT_GE(connectionFd_, 0);
    received_.clear();
}

std::string LoopbackListener::readAtLeast(std::size_t count)
{
    char buffer[4096];
    while (received_.size() < count && waitReadable(connectionFd_)) {
        const ssize_t n = ::recv(connectionFd_, buffer, sizeof buffer, 0);
        if (n <= 0)
            break;
        received_.append(buffer, static_cast<std::size_t>(n));
    }
    return received_;
}

bool LoopbackListener::peerOpen()
{
    char byte;
    const ssize_t n = ::recv(connectionFd_, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    return n > 0 || (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK));
}

std::string LoopbackListener::readToEnd()
{
    char buffer[4096];
    while (waitReadable(connectionFd_)) {
        const ssize_t n = ::recv(connectionFd_, buffer, sizeof buffer, 0);
        if (n == 0)
            return received_;
        if (n < 0)
            break;
        received_.append(buffer, static_cast<std::size_t>(n));
    }
    ADD_FAILURE() << "the sender did not close the connection";
    return received_;
}

RefusingPort::RefusingPort() { port_ = bindLoopback(fd_); }

RefusingPort::~RefusingPort() { ::close(fd_); }

/*
 * Plays the receiving end of a connection: the constructor binds and listens, accept() takes a
 * connection, and the read methods then collect its bytes in received_. Both readers return
 * everything since accept(), not just the newest bytes, so they can be called one after the other.
 */
#include "LoopbackListener.h"

#include "LoopbackPort.h"

#include <arpa/inet.h>
#include <cerrno>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
constexpr int kGenerousMs = 10000;
} // namespace

LoopbackListener::LoopbackListener()
{
    listenFd_ = bindLoopback(port_);
    // With a backlog the kernel completes connections by itself, so a sender can connect and write
    // before accept() is called.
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
    // A timeout of 0 makes this a glance at the queue, without waiting.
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
    // Peeking leaves the byte for the next read. A result of 0 means the peer has closed; EAGAIN
    // means it is open but idle.
    const ssize_t n = ::recv(connectionFd_, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    return n > 0 || (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK));
}

std::string LoopbackListener::readToEnd()
{
    char buffer[4096];
    while (waitReadable(connectionFd_)) {
        const ssize_t n = ::recv(connectionFd_, buffer, sizeof buffer, 0);
        // End of stream also counts as readable, so the poll wakes for the close and recv returns
        // 0.
        if (n == 0)
            return received_;
        if (n < 0)
            break;
        received_.append(buffer, static_cast<std::size_t>(n));
    }
    ADD_FAILURE() << "the sender did not close the connection";
    return received_;
}

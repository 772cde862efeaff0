#include "LoopbackPort.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <stdexcept>

int bindLoopback(std::uint16_t& port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
        || ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        if (fd >= 0)
            ::close(fd);
        throw std::runtime_error("cannot bind a loopback port");
    }
    port = ntohs(address.sin_port);
    return fd;
}

RefusingPort::RefusingPort() : fd_(bindLoopback(port_)) {}

RefusingPort::~RefusingPort() { ::close(fd_); }

SilentListener::SilentListener(const std::string& address, std::uint16_t port)
    : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0))
{
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = htons(port);
    socklen_t size = sizeof at;
    if (fd_ < 0 || ::inet_pton(AF_INET, address.c_str(), &at.sin_addr) != 1
        || (ntohl(at.sin_addr.s_addr) >> 24) != 127
        || ::bind(fd_, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0 || ::listen(fd_, 8) != 0
        || ::getsockname(fd_, reinterpret_cast<sockaddr*>(&at), &size) != 0) {
        if (fd_ >= 0)
            ::close(fd_);
        throw std::runtime_error("cannot listen at " + address + ":" + std::to_string(port));
    }
    port_ = ntohs(at.sin_port);
}

SilentListener::~SilentListener() { ::close(fd_); }

std::set<std::string> connectionsTo(std::uint16_t port, TcpState state)
{
    char remote[16];
    std::snprintf(remote, sizeof remote, "0100007F:%04X", port);
    char wantedState[3];
    std::snprintf(wantedState, sizeof wantedState, "%02X", static_cast<unsigned>(state));
    std::set<std::string> found;
    std::ifstream table("/proc/net/tcp");
    std::string line;
    std::getline(table, line); // the heading
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, local, peer, connectionState;
        fields >> slot >> local >> peer >> connectionState;
        if (peer == remote && connectionState == wantedState)
            found.insert(local);
    }
    return found;
}

bool hasConnectionTo(std::uint16_t port, TcpState state)
{
    return !connectionsTo(port, state).empty();
}

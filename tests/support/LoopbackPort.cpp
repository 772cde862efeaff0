/*
 * Opens loopback TCP sockets that behave like difficult far ends, and looks up connections in the
 * kernel's table. Both binding helpers follow bind with getsockname, so a request for port 0 comes
 * back as the number the system picked. The three classes hold their descriptors until
 * destruction, which keeps the port taken. The lookups compare text with /proc/net/tcp, so they
 * also find connections made by other processes.
 */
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
        // A failed socket call leaves fd at -1 and skips the rest of the condition, so there may
        // be nothing to close.
        if (fd >= 0)
            ::close(fd);
        throw std::runtime_error("cannot bind a loopback port");
    }
    port = ntohs(address.sin_port);
    return fd;
}

RefusingPort::RefusingPort() : fd_(bindLoopback(port_)) {}

RefusingPort::~RefusingPort() { ::close(fd_); }

namespace {

sockaddr_in loopbackAddress(const std::string& address, std::uint16_t port)
{
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = htons(port);
    if (::inet_pton(AF_INET, address.c_str(), &at.sin_addr) != 1 || (ntohl(at.sin_addr.s_addr) >> 24) != 127)
        throw std::runtime_error(address + " is no loopback address");
    return at;
}

// A socket listening at address:port with `backlog`; sets `port` to the one taken.
int listenAt(const std::string& address, std::uint16_t& port, int backlog)
{
    sockaddr_in at = loopbackAddress(address, port);
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    socklen_t size = sizeof at;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0 || ::listen(fd, backlog) != 0
        || ::getsockname(fd, reinterpret_cast<sockaddr*>(&at), &size) != 0) {
        if (fd >= 0)
            ::close(fd);
        throw std::runtime_error("cannot listen at " + address + ":" + std::to_string(port));
    }
    port = ntohs(at.sin_port);
    return fd;
}

} // namespace

// listenAt writes the system's choice into the parameter, and port_ copies it afterwards because
// fd_ is declared first. With the members swapped, port_ would stay 0 for a picked port.
SilentListener::SilentListener(const std::string& address, std::uint16_t port)
    : fd_(listenAt(address, port, 8)), port_(port)
{
}

SilentListener::~SilentListener() { ::close(fd_); }

FullPort::FullPort(const std::string& address, std::uint16_t port)
    : listener_(listenAt(address, port, 0)), filler_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)), port_(port)
{
    // The one connection the queue holds.
    const sockaddr_in at = loopbackAddress(address, port_);
    ::connect(filler_, reinterpret_cast<const sockaddr*>(&at), sizeof at);
}

FullPort::~FullPort()
{
    ::close(filler_);
    ::close(listener_);
}

std::set<std::string> connectionsTo(std::uint16_t port, TcpState state, const std::string& address)
{
    // The kernel writes the address as the number its four bytes make on this machine.
    char remote[16];
    std::snprintf(remote, sizeof remote, "%08X:%04X", loopbackAddress(address, port).sin_addr.s_addr, port);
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
        // Matching the peer column finds the connecting end; the accepting end has this port in
        // its local column.
        if (peer == remote && connectionState == wantedState)
            found.insert(local);
    }
    return found;
}

bool hasConnectionTo(std::uint16_t port, TcpState state, const std::string& address)
{
    return !connectionsTo(port, state, address).empty();
}

#pragma once
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <string>

// A UDP socket on a loopback address (127.0.0.1 unless told) at a port the
// system picks: sends datagrams to ports of 127.0.0.1, hears what comes
// back, and answers whoever sent last.
class LoopbackUdp {
public:
    explicit LoopbackUdp(const char* host = "127.0.0.1") : fd_(socket(AF_INET, SOCK_DGRAM, 0))
    {
        sockaddr_in address = loopback(0);
        inet_pton(AF_INET, host, &address.sin_addr);
        bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        socklen_t size = sizeof address;
        getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size);
        port_ = ntohs(address.sin_port);
    }
    ~LoopbackUdp() { close(fd_); }
    LoopbackUdp(const LoopbackUdp&) = delete;
    LoopbackUdp& operator=(const LoopbackUdp&) = delete;

    int port() const { return port_; }

    void send(int port, const std::string& text)
    {
        const sockaddr_in to = loopback(port);
        sendto(fd_, text.data(), text.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    }
    // The next datagram, or empty when none comes in time.
    std::string receive(std::chrono::milliseconds wait = std::chrono::seconds(20))
    {
        pollfd ready{fd_, POLLIN, 0};
        if (poll(&ready, 1, static_cast<int>(wait.count())) <= 0)
            return "";
        std::string buffer(65536, '\0');
        socklen_t size = sizeof sender_;
        const ssize_t got = recvfrom(fd_, buffer.data(), buffer.size(), 0, reinterpret_cast<sockaddr*>(&sender_), &size);
        buffer.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
        return buffer;
    }
    // To the sender of the last datagram received.
    void answer(const std::string& text)
    {
        sendto(fd_, text.data(), text.size(), 0, reinterpret_cast<const sockaddr*>(&sender_), sizeof sender_);
    }

private:
    static sockaddr_in loopback(int port)
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return address;
    }

    int fd_;
    int port_ = 0;
    sockaddr_in sender_{};
};

#pragma once
#include <cstdint>
#include <string_view>

// Makes the process ready for socket use; false when it cannot be.
bool startSocketLayer();

// A blocking TCP stream socket, closed when it goes out of scope.
class TcpSocket {
public:
    TcpSocket() = default;
    ~TcpSocket();
    TcpSocket(const TcpSocket&) = delete;
    TcpSocket& operator=(const TcpSocket&) = delete;

    bool create();
    // Blocks until connected or refused. `address` is a dotted IPv4 address.
    bool connect(const char* address, std::uint16_t port);
    // Sends every byte, repeating partial sends; the number of bytes sent, or
    // -1 when the connection fails before all of them went out.
    long long send(std::string_view bytes);

private:
    int fd_ = -1;
};

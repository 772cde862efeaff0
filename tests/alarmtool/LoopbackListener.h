#pragma once
#include <cstdint>
#include <string>

// A TCP listener on 127.0.0.1 at a port the system picks, standing in for the
// alarm listener. It takes one connection at a time and reads what arrives.
class LoopbackListener {
public:
    LoopbackListener();
    ~LoopbackListener();
    LoopbackListener(const LoopbackListener&) = delete;
    LoopbackListener& operator=(const LoopbackListener&) = delete;

    std::uint16_t port() const { return port_; }

    // True when a connection is waiting to be accepted.
    bool hasPendingConnection();
    // Accepts the waiting connection; fails the test if none comes.
    void accept();
    // Reads until `count` bytes have arrived in all, without waiting for the end.
    std::string readAtLeast(std::size_t count);
    // True while the sender has not closed its side.
    bool peerOpen();
    // Reads the rest up to the sender's close.
    std::string readToEnd();

private:
    bool waitReadable(int fd);

    int listenFd_ = -1;
    int connectionFd_ = -1;
    std::uint16_t port_ = 0;
    std::string received_;
};

#pragma once
#include <string>
#include <thread>

// A loopback TCP server that answers one connection with fixed bytes,
// whatever was asked: for answers no real job server gives.
class RawServer {
public:
    explicit RawServer(std::string answer);
    ~RawServer();

    int port() const { return port_; }
    // The bytes received before answering, once the answer is out.
    std::string received();

private:
    void serve();

    std::string answer_;
    std::string received_;
    int listener_ = -1;
    int port_ = 0;
    std::thread thread_;
};

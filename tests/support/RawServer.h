#pragma once
#include <string>
#include <thread>

// An HTTP/1.1 answer with the status line's code and reason ("200 OK"), the
// body and its Content-Length; the connection closes after it.
std::string httpAnswer(const std::string& status, const std::string& body);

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

#pragma once
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// An HTTP/1.1 answer with the status line's code and reason ("200 OK"), the
// body and its Content-Length; the connection closes after it.
std::string httpAnswer(const std::string& status, const std::string& body);

// A loopback TCP server that answers its connections in turn, one answer a
// connection, and keeps each request: for answers and faults no real job
// server or camera gives.
class RawServer {
public:
    // The bytes to answer (httpAnswer) made from the request received.
    using Answer = std::function<std::string(const std::string& request)>;

    explicit RawServer(std::vector<Answer> answers);
    // Fixed bytes, whatever was asked.
    explicit RawServer(const std::vector<std::string>& answers);
    explicit RawServer(std::string answer);
    ~RawServer();
    RawServer(const RawServer&) = delete;
    RawServer& operator=(const RawServer&) = delete;

    int port() const { return port_; }
    // The requests received so far, head and body.
    std::vector<std::string> requests() const;
    // The first request, once every answer is out.
    std::string received();

private:
    void serve();

    std::vector<Answer> answers_;
    mutable std::mutex mutex_;
    std::vector<std::string> requests_;
    int listener_ = -1;
    int port_ = 0;
    std::thread thread_;
};

#pragma once
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// A loopback camera that answers its connections in turn, one answer a
// connection, and keeps each request: for answers and faults no camsim gives.
class ScriptedCamera {
public:
    // The bytes to answer (httpAnswer) made from the request received.
    using Answer = std::function<std::string(const std::string& request)>;

    explicit ScriptedCamera(std::vector<Answer> answers);
    // Fixed bytes, whatever was asked.
    explicit ScriptedCamera(const std::vector<std::string>& answers);
    ~ScriptedCamera();
    ScriptedCamera(const ScriptedCamera&) = delete;
    ScriptedCamera& operator=(const ScriptedCamera&) = delete;

    int port() const { return port_; }
    // The requests received so far, head and body.
    std::vector<std::string> requests() const;

private:
    void serve();

    std::vector<Answer> answers_;
    mutable std::mutex mutex_;
    std::vector<std::string> requests_;
    int listener_ = -1;
    int port_ = 0;
    std::thread thread_;
};

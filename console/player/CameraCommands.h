#pragma once
#include "OnvifClient.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

// Sends a camera's commands (moves, stops, encoder settings) one after the
// other on a thread of its own, so the window never waits on the network.
// A command that fails is told to `failed` on that thread; the next one
// still goes.
class CameraCommands {
public:
    using Command = std::function<void(OnvifClient&)>;

    CameraCommands(OnvifClient client, std::chrono::seconds timeout, std::function<void(const std::string&)> failed);
    // Drops what has not been sent; a command under way ends within its time-out.
    ~CameraCommands();
    CameraCommands(const CameraCommands&) = delete;
    CameraCommands& operator=(const CameraCommands&) = delete;

    void send(Command command);

private:
    void serve();

    OnvifClient client_;
    std::chrono::seconds timeout_;
    std::function<void(const std::string&)> failed_;
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<Command> queue_;
    bool closing_ = false;
    std::thread thread_;
};

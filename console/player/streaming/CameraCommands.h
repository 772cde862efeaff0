#pragma once
#include "OnvifClient.h"
#include "Worker.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>

// Sends one camera's commands (the add's exchange, moves, stops, encoder
// settings) one after the other on a worker of its own, so the window never
// waits on the network. What a command has to tell the window it hands to
// toWindow(); a command that fails is told to `failed` on the window's
// thread, and the next one still goes.
//
// Queued commands are sent in order, except that the newest move takes the
// place of the moves not yet sent, and a stop takes their place too and goes
// before everything queued.
class CameraCommands {
public:
    enum class Kind { Setting, Move, Stop };
    using Command = std::function<void(OnvifClient&)>;
    using ToWindow = Worker::ToWindow;

    struct Hooks {
        ToWindow toWindow;
        std::function<void(const std::string& failure)> failed; // on the window's thread
        std::function<void(const OnvifExchange&)> observer;     // on the command thread; may be empty
    };

    // Every command must end within `timeout` from its start.
    CameraCommands(OnvifClient client, std::chrono::seconds timeout, Hooks hooks);
    // Drops what has not been sent and ends the command under way (the client
    // is cancelled), then waits for the thread at most Worker::JoinLimit. A
    // thread still busy then is left to end by itself: from here on nothing
    // it does reaches the hooks.
    ~CameraCommands() = default;
    CameraCommands(const CameraCommands&) = delete;
    CameraCommands& operator=(const CameraCommands&) = delete;

    void send(Kind kind, Command command);
    // For a command: hands its news to the window's thread, until the camera goes.
    ToWindow toWindow() const { return worker_.toWindow(); }

private:
    struct Queue;
    static void sendNext(Queue& queue, Worker::Turn& turn);

    std::shared_ptr<Queue> queue_;
    OnvifClient canceller_; // a copy: cancelling it cancels the worker's client
    Worker worker_;
};

#pragma once
#include "OnvifClient.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

// Sends one camera's commands (the add's exchange, moves, stops, encoder
// settings) one after the other on a thread of its own, so the window never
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
    // Hands a function to the window's thread to run there; never runs it.
    using ToWindow = std::function<void(std::function<void()>)>;

    struct Hooks {
        ToWindow toWindow;
        std::function<void(const std::string& failure)> failed; // on the window's thread
        std::function<void(const OnvifExchange&)> observer;     // on the command thread; may be empty
    };

    // The longest the window waits for the thread when the camera goes.
    static constexpr std::chrono::seconds JoinLimit{1};

    // Every command must end within `timeout` from its start.
    CameraCommands(OnvifClient client, std::chrono::seconds timeout, Hooks hooks);
    // Drops what has not been sent and ends the command under way (the client
    // is cancelled), then waits for the thread at most JoinLimit. A thread
    // still busy then is left to end by itself: from here on nothing it does
    // reaches the hooks.
    ~CameraCommands();
    CameraCommands(const CameraCommands&) = delete;
    CameraCommands& operator=(const CameraCommands&) = delete;

    void send(Kind kind, Command command);
    // For a command: hands its news to the window's thread, until the camera goes.
    ToWindow toWindow() const;

private:
    struct Shared;
    static void serve(const std::shared_ptr<Shared>& shared);

    std::shared_ptr<Shared> shared_;
    OnvifClient canceller_; // a copy: cancelling it cancels the thread's client
    std::thread thread_;
};

#pragma once
#include "CameraCommands.h"
#include "CameraLink.h"
#include "WindowNews.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

// Steers the camera the player shows: pan, tilt and zoom steps, home, cruise,
// patrol and stop through its PTZ service, its encoder quality, all on the
// camera's command thread, which also runs the add's exchange. Once the
// camera is found, what it can do is asked first on that thread (each
// question with its own deadline) and kept there: the commands that need it
// read it when they run, and one that needs what the camera did not tell
// says why. What a command without a camera did, and a camera's refusals,
// are told as notes for the status line. The speed is kept for the cameras to
// come.
class CameraSteering {
public:
    explicit CameraSteering(std::function<void(const std::string& note)> note);
    ~CameraSteering();
    CameraSteering(const CameraSteering&) = delete;
    CameraSteering& operator=(const CameraSteering&) = delete;

    // Starts the command thread of a camera being added, for its add's
    // exchange; `timeout` bounds each command and each question about the
    // camera's abilities.
    CameraCommands& start(OnvifClient client, std::chrono::seconds timeout,
                          std::function<void(const OnvifExchange&)> observer);
    // The camera found: its abilities are asked ahead of every later command
    // but a stop (which needs none), and later commands steer it.
    void steer(const LinkedCamera& camera);
    // The camera goes: its command under way is ended, what is queued is
    // dropped, and nothing it would still tell arrives; within a second.
    void release();

    // Distances as shares of the camera's range (-1 to 1).
    void step(double pan, double tilt, double zoom);
    void stop();
    void home();
    void cruise();
    void patrol();
    // 1 (coarsest) to 5 (finest): the encoder quality twice that, sent only
    // when it differs from the level the camera took last.
    void setCompression(std::int16_t level);
    // -5 to 5, 0 the default.
    void setSpeed(std::int16_t speed) { speed_ = speed; }
    std::int16_t speed() const { return speed_; }
    // The speed of moves as a share of the camera's top speed.
    double speedFraction() const;

private:
    // What the commands know of the camera; touched on its command thread only.
    struct OnThread;
    // A command that reads what the camera can do.
    using Steer = std::function<void(OnvifClient&, OnThread&)>;

    void send(const char* what, CameraCommands::Kind kind, Steer command);

    std::function<void(const std::string&)> note_;
    // The command thread's news, closed once the thread is gone (or shut off).
    WindowNews news_;
    std::unique_ptr<CameraCommands> commands_;
    std::chrono::seconds timeout_{0};
    std::shared_ptr<OnThread> onThread_;
    std::optional<LinkedCamera> camera_;
    std::int16_t speed_ = 0;
};

#pragma once
#include "CameraCommands.h"
#include "CameraLink.h"

#include <QObject>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

// Steers the camera the player shows: pan, tilt and zoom steps, home, cruise,
// patrol and stop through its PTZ service, its encoder quality, all on the
// camera's command thread, which also runs the add's exchange. What a
// command without a camera did, and a camera's refusals, are told as notes
// for the status line. The speed is kept for the cameras to come.
class CameraSteering {
public:
    explicit CameraSteering(std::function<void(const std::string& note)> note);
    ~CameraSteering();
    CameraSteering(const CameraSteering&) = delete;
    CameraSteering& operator=(const CameraSteering&) = delete;

    // Starts the command thread of a camera being added, for its add's exchange.
    CameraCommands& start(OnvifClient client, std::chrono::seconds timeout,
                          std::function<void(const OnvifExchange&)> observer);
    // The camera found: later commands steer it.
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
    // when it differs from the level sent last.
    void setCompression(std::int16_t level);
    // -5 to 5, 0 the default.
    void setSpeed(std::int16_t speed) { speed_ = speed; }
    // The speed of moves as a share of the camera's top speed.
    double speedFraction() const;

private:
    std::string firstTour() const;
    void send(const char* what, CameraCommands::Kind kind, CameraCommands::Command command);

    std::function<void(const std::string&)> note_;
    std::unique_ptr<CameraCommands> commands_;
    // The command thread's news is delivered to this object, and dies with it.
    std::unique_ptr<QObject> news_;
    std::optional<LinkedCamera> camera_;
    std::optional<std::int16_t> compressionSent_;
    std::int16_t speed_ = 0;
    bool touring_ = false;
};

#include "CameraSteering.h"

#include "Failure.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace {

using Kind = CameraCommands::Kind;

// Where a camera cannot move by a distance, a step is a short move at speed.
constexpr std::chrono::milliseconds StepDuration{300};
// A cruise pans until stopped; ONVIF wants some time-out.
constexpr std::chrono::milliseconds CruiseDuration{std::chrono::hours(1)};
constexpr double DefaultSpeed = 0.5;
// Compression levels 1 to 5 as encoder qualities of the usual 0 to 10 scale.
constexpr double QualityPerLevel = 2;

double sign(double value) { return value > 0 ? 1.0 : value < 0 ? -1.0 : 0.0; }

// The answer a command needs, or a failure saying why there is none.
template <typename T>
const T& needed(const Asked<T>& asked, const std::string& command)
{
    if (asked.answer)
        return *asked.answer;
    throw Failure("Cannot " + command + ": "
                  + (asked.trouble.empty() ? std::string("what the camera can do is not known yet") : asked.trouble));
}

} // namespace

struct CameraSteering::OnThread {
    CameraAbilities abilities;
    std::string touring; // the preset tour a patrol started, until a stop
    std::optional<std::int16_t> compressionSent; // once the camera took it
};

CameraSteering::CameraSteering(std::function<void(const std::string&)> note) : note_(std::move(note)) {}

CameraSteering::~CameraSteering() { release(); }

CameraCommands& CameraSteering::start(OnvifClient client, std::chrono::seconds timeout,
                                      std::function<void(const OnvifExchange&)> observer)
{
    release();
    CameraCommands::Hooks hooks;
    hooks.toWindow = news_.open();
    hooks.failed = [this](const std::string& failure) { note_(failure); };
    hooks.observer = std::move(observer);
    timeout_ = timeout;
    onThread_ = std::make_shared<OnThread>();
    commands_ = std::make_unique<CameraCommands>(std::move(client), timeout, std::move(hooks));
    return *commands_;
}

void CameraSteering::steer(const LinkedCamera& camera)
{
    camera_ = camera;
    if (!camera.onvif || !commands_)
        return;
    commands_->send(Kind::Setting, [camera, each = timeout_, state = onThread_](OnvifClient& client) {
        state->abilities = learnAbilities(camera, client, each);
    });
}

void CameraSteering::release()
{
    // The thread first: once it is gone (or shut off), no news can follow.
    commands_.reset();
    news_.close();
    onThread_.reset();
    camera_.reset();
}

void CameraSteering::send(const char* what, Kind kind, Steer command)
{
    if (!camera_) {
        // No box: the buttons call the player whether or not a camera is current.
        note_(std::string("No camera: nothing to ") + what);
        return;
    }
    if (!camera_->hasPtz || !commands_)
        throw Failure("The camera " + camera_->name + " offers no pan, tilt or zoom to " + what);
    note_({});
    commands_->send(kind, [command = std::move(command), state = onThread_](OnvifClient& client) {
        command(client, *state);
    });
}

void CameraSteering::step(double pan, double tilt, double zoom)
{
    // A camera that did not tell how it moves is moved at speed for a while:
    // every PTZ camera takes that.
    send("move", Kind::Move,
         [token = camera_ ? camera_->profileToken : std::string(), pan, tilt, zoom,
          speed = speedFraction()](OnvifClient& client, OnThread& state) {
             if (state.abilities.relativeMove.answer.value_or(false))
                 client.relativeMove(token, pan, tilt, zoom, speed);
             else
                 client.continuousMove(token, sign(pan) * speed, sign(tilt) * speed, sign(zoom) * speed, StepDuration);
         });
}

void CameraSteering::stop()
{
    send("stop", Kind::Stop,
         [token = camera_ ? camera_->profileToken : std::string()](OnvifClient& client, OnThread& state) {
             client.stop(token);
             if (!state.touring.empty())
                 client.operatePresetTour(token, std::exchange(state.touring, {}), false);
         });
}

void CameraSteering::home()
{
    send("go home", Kind::Move, [token = camera_ ? camera_->profileToken : std::string()](
                                    OnvifClient& client, OnThread&) { client.gotoHome(token); });
}

void CameraSteering::cruise()
{
    send("cruise", Kind::Move,
         [token = camera_ ? camera_->profileToken : std::string(), speed = speedFraction()](OnvifClient& client,
                                                                                           OnThread&) {
             client.continuousMove(token, speed, 0, 0, CruiseDuration);
         });
}

void CameraSteering::patrol()
{
    send("patrol", Kind::Move,
         [token = camera_ ? camera_->profileToken : std::string(),
          name = camera_ ? camera_->name : std::string()](OnvifClient& client, OnThread& state) {
             const std::vector<std::string>& tours = needed(state.abilities.presetTours, "patrol");
             if (tours.empty())
                 throw Failure("The camera " + name + " offers no preset tour to patrol");
             client.operatePresetTour(token, tours.front(), true);
             state.touring = tours.front();
         });
}

// Compared with the level sent last on the command thread, in turn with the
// other commands: a send that failed is tried again with the next level.
void CameraSteering::setCompression(std::int16_t level)
{
    if (!camera_)
        return;
    if (!camera_->onvif || !commands_)
        throw Failure("The camera " + camera_->name + " offers no encoder settings (SetVideoEncoderConfiguration)");
    commands_->send(Kind::Setting, [level, state = onThread_](OnvifClient& client) {
        if (state->compressionSent == level)
            return;
        client.setEncoderQuality(needed(state->abilities.encoder, "set the compression"), level * QualityPerLevel);
        state->compressionSent = level;
    });
}

// SetSpeed's -5 to 5 as a share of the camera's top speed; 0 is its default.
double CameraSteering::speedFraction() const
{
    return speed_ == 0 ? DefaultSpeed : std::clamp((speed_ + 5) / 10.0, 0.1, 1.0);
}

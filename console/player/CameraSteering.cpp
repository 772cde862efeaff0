/*
 * Turns the player's motion and compression calls into commands queued on one camera's
 * CameraCommands. start() brings up the queue, steer() names the camera it serves, and release()
 * takes both away. The motion methods go through send(), which decides whether the camera can take
 * the command. Each command copies the token and numbers it needs, since it runs later, when
 * camera_ may have changed.
 */
#include "CameraSteering.h"

#include "Failure.h"

#include <algorithm>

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

} // namespace

CameraSteering::CameraSteering(std::function<void(const std::string&)> note) : note_(std::move(note)) {}

// Left to themselves the members would go in reverse order of declaration, news_ before commands_,
// while a hook of the commands still holds the bare pointer to news_.
CameraSteering::~CameraSteering() { release(); }

// The reference returned lasts until the next start() or release(). Until steer() follows, camera_
// is empty and a motion only leaves a note.
CameraCommands& CameraSteering::start(OnvifClient client, std::chrono::seconds timeout,
                                      std::function<void(const OnvifExchange&)> observer)
{
    release();
    news_ = std::make_unique<QObject>();
    CameraCommands::Hooks hooks;
    hooks.toWindow = [news = news_.get()](std::function<void()> function) {
        QMetaObject::invokeMethod(news, std::move(function), Qt::QueuedConnection);
    };
    hooks.failed = [this](const std::string& failure) { note_(failure); };
    hooks.observer = std::move(observer);
    commands_ = std::make_unique<CameraCommands>(std::move(client), timeout, std::move(hooks));
    return *commands_;
}

void CameraSteering::steer(const LinkedCamera& camera)
{
    camera_ = camera;
}

void CameraSteering::release()
{
    // The thread first: once it is gone (or shut off), no news can follow.
    commands_.reset();
    news_.reset();
    camera_.reset();
    compressionSent_.reset();
    touring_ = false;
}

// A missing camera gives a note, a camera without PTZ a Failure; a command that passes both checks
// first clears the earlier note.
void CameraSteering::send(const char* what, Kind kind, CameraCommands::Command command)
{
    if (!camera_) {
        // No box: the buttons call the player whether or not a camera is current.
        note_(std::string("No camera: nothing to ") + what);
        return;
    }
    if (!camera_->hasPtz || !commands_)
        throw Failure("The camera " + camera_->name + " offers no pan, tilt or zoom to " + what);
    note_({});
    commands_->send(kind, std::move(command));
}

void CameraSteering::step(double pan, double tilt, double zoom)
{
    const bool relative = camera_ && camera_->relativeMove;
    const double speed = speedFraction();
    // The token is read before send() checks for a camera, so it has to cope with none. Without
    // relative moves only the direction of each distance counts: pan -0.2 after setSpeed(3)
    // becomes a pan at -0.8 for 300 ms.
    send("move", Kind::Move,
         [token = camera_ ? camera_->profileToken : std::string(), relative, pan, tilt, zoom,
          speed](OnvifClient& client) {
             if (relative)
                 client.relativeMove(token, pan, tilt, zoom, speed);
             else
                 client.continuousMove(token, sign(pan) * speed, sign(tilt) * speed, sign(zoom) * speed, StepDuration);
         });
}

void CameraSteering::stop()
{
    // touring_ is read into the command before it is cleared below; if send() throws, it stays set
    // and the next stop still ends the tour.
    send("stop", Kind::Stop,
         [token = camera_ ? camera_->profileToken : std::string(),
          tour = touring_ ? firstTour() : std::string()](OnvifClient& client) {
             client.stop(token);
             if (!tour.empty())
                 client.operatePresetTour(token, tour, false);
         });
    touring_ = false;
}

void CameraSteering::home()
{
    send("go home", Kind::Move,
         [token = camera_ ? camera_->profileToken : std::string()](OnvifClient& client) { client.gotoHome(token); });
}

void CameraSteering::cruise()
{
    send("cruise", Kind::Move,
         [token = camera_ ? camera_->profileToken : std::string(), speed = speedFraction()](OnvifClient& client) {
             client.continuousMove(token, speed, 0, 0, CruiseDuration);
         });
}

void CameraSteering::patrol()
{
    // Only a PTZ camera is judged here, so a missing camera or one without PTZ gets send()'s own
    // answer.
    if (camera_ && camera_->hasPtz && camera_->presetTours.empty())
        throw Failure("The camera " + camera_->name + " offers no preset tour to patrol");
    send("patrol", Kind::Move,
         [token = camera_ ? camera_->profileToken : std::string(),
          tour = firstTour()](OnvifClient& client) {
             client.operatePresetTour(token, tour, true);
         });
    // send() also returns normally when it only noted a missing camera, and then no tour runs.
    touring_ = camera_.has_value();
}

void CameraSteering::setCompression(std::int16_t level)
{
    // release() empties compressionSent_, so a new camera gets its first level whatever the last
    // one had.
    if (!camera_ || compressionSent_ == level)
        return;
    if (!camera_->encoder || !commands_)
        throw Failure("The camera " + camera_->name + " offers no encoder settings (SetVideoEncoderConfiguration)");
    compressionSent_ = level;
    commands_->send(Kind::Setting,
                    [configuration = *camera_->encoder, quality = level * QualityPerLevel](OnvifClient& client) {
                        client.setEncoderQuality(configuration, quality);
                    });
}

std::string CameraSteering::firstTour() const
{
    return camera_ && !camera_->presetTours.empty() ? camera_->presetTours.front() : std::string();
}

// SetSpeed's -5 to 5 as a share of the camera's top speed; 0 is its default.
double CameraSteering::speedFraction() const
{
    // 3 gives 0.8 and 5 gives 1.0; -5 would give 0, no motion at all, hence the floor of 0.1.
    return speed_ == 0 ? DefaultSpeed : std::clamp((speed_ + 5) / 10.0, 0.1, 1.0);
}

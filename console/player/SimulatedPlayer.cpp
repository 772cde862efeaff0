/*
 * Answers dispatch calls by changing one state record and painting a picture of it. invoke checks
 * a call, applies it, records it and asks for a repaint; paintEvent later draws everything anew
 * from the state and the trace. Talk can also change without a call: switching it on arms a timer
 * whose time-out ends it and tells the sink.
 */
#include "SimulatedPlayer.h"

#include "AddCameraArgs.h"
#include "Failure.h"
#include "PlayerCallTable.h"
#include "PlayerScreen.h"

#include <QPainter>

#include <cmath>
#include <variant>

SimulatedPlayer::SimulatedPlayer(QWidget* parent, std::chrono::milliseconds talkRelease)
    : QWidget(parent)
{
    talkRelease_.setSingleShot(true);
    talkRelease_.setInterval(talkRelease);
    connect(&talkRelease_, &QTimer::timeout, this, &SimulatedPlayer::releaseTalk);
}

Variant SimulatedPlayer::invoke(DispId id, InvokeKind kind, VariantList& args)
{
    // Checked before anything changes, because apply reads the first argument as a fixed type.
    const PlayerOperation& op = checkedOperation(id, kind, args);
    Variant result = apply(id, args);
    // Recorded after apply, so a call that throws there leaves no line.
    trace_.record(op, args);
    update();
    return result;
}

Variant SimulatedPlayer::apply(DispId id, VariantList& args)
{
    const auto flag = [&args] { return std::get<bool>(args.front()); };
    const auto number = [&args] { return std::get<std::int16_t>(args.front()); };
    PictureValues& picture = state_.picture;
    PtzView& view = state_.view;

    switch (id) {
    case dispid::CurrentCamera: return state_.camera;
    case dispid::Playing: state_.playing = flag(); break;
    case dispid::AudioEnabled: state_.audio = flag(); break;
    case dispid::Decoding: state_.decoding = flag(); break;
    case dispid::Compression: picture.compression = number(); break;
    case dispid::Brightness: picture.brightness = number(); break;
    case dispid::Contrast: picture.contrast = number(); break;
    case dispid::Saturation: picture.saturation = number(); break;
    case dispid::Hue: picture.hue = number(); break;
    case dispid::AddCamera: addCamera(args); break;
    case dispid::RemoveCameras: state_.camera.clear(); break;
    // Steps add up: Pan 3 and then Pan -1 leave pan at 2.
    case dispid::Pan: view.pan += number(); break;
    case dispid::Tilt: view.tilt += number(); break;
    case dispid::Zoom: view.zoom += number(); break;
    case dispid::Cruise: view.mode = MotionMode::Cruise; break;
    case dispid::Patrol: view.mode = MotionMode::Patrol; break;
    case dispid::StopMotion: view.mode = MotionMode::Stopped; break;
    // Resets the motion mode to Manual too, along with the three sums.
    case dispid::Home: view = PtzView{}; break;
    case dispid::SetSpeed: state_.speed = number(); break;
    case dispid::Talk: setTalk(flag()); break;
    default: break; // Property24, Property33, RefreshLocale: only traced
    }
    return {};
}

void SimulatedPlayer::addCamera(VariantList& args)
{
    // One camera at a time: a new one replaces the last and starts at home.
    const AddCameraArgs camera = AddCameraArgs::unpack(args);
    state_.camera = camera.cameraName();
    state_.view = PtzView{};
    if (camera.out)
        *camera.out = 1;
}

void SimulatedPlayer::setTalk(bool on)
{
    state_.talk = on;
    // Starting a running timer restarts it, so a repeated Talk gets the full time again.
    if (on)
        talkRelease_.start();
    else
        talkRelease_.stop();
}

void SimulatedPlayer::releaseTalk()
{
    // Cleared before the sink runs, so a sink that asks switches() sees talk off.
    state_.talk = false;
    trace_.note(std::string(talkReleasedCode) + " talk channel released");
    update();
    if (sink_)
        sink_(talkReleasedCode, "Talk channel released");
}

void SimulatedPlayer::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paintPlayerScreen(painter, rect(), state_, trace_.lines());
}

/*
 * Shows a camera's live stream and turns dispatch calls into stream switches or ONVIF commands.
 * addCamera links the camera, opens the stream and, for an ONVIF camera, hands the client to
 * commands_, through which steering and encoder changes go. The stream's callbacks only store a
 * frame or queue a call to the widget's thread, tagged with a stream number so that news of a
 * replaced stream is ignored. A lost stream is reopened after a delay while the last picture stays
 * up. newestGuard_ covers newest_ and showPending_; the other members are left to the widget's
 * thread.
 */
#include "StreamingPlayer.h"

#include "AddCameraArgs.h"
#include "CameraCommands.h"
#include "CameraLink.h"
#include "Failure.h"
#include "PictureBalance.h"
#include "PlayerCallTable.h"
#include "Trace.h"

#include <QPaintEvent>
#include <QPainter>
#include <QRegion>

#include <algorithm>
#include <variant>

namespace {

using Clock = std::chrono::steady_clock;

// One step of the buttons (magnitude 3) moves a tenth of the camera's range.
constexpr double StepShare = 0.1 / 3;
// Where a camera cannot move by a distance, a step is a short move at speed.
constexpr std::chrono::milliseconds StepDuration{300};
// A cruise pans until StopMotion; ONVIF wants some time-out.
constexpr std::chrono::milliseconds CruiseDuration{std::chrono::hours(1)};
// The middle of speedFraction's scale: (0 + 5) / 10.
constexpr double DefaultSpeed = 0.5;
// Compression levels 1 to 5 as encoder qualities of the usual 0 to 10 scale.
constexpr double QualityPerLevel = 2;

QString text(const std::string& utf8) { return QString::fromStdString(utf8); }

} // namespace

StreamingPlayer::StreamingPlayer(StreamingSettings settings, QWidget* parent)
    : QWidget(parent), settings_(std::move(settings))
{
    // Qt no longer clears the background, so paintEvent must fill every pixel of the region it is
    // asked for.
    setAttribute(Qt::WA_OpaquePaintEvent);
    retry_.setSingleShot(true);
    connect(&retry_, &QTimer::timeout, this, [this] { openStream(); });
    // The status line counts down to the next try.
    countdown_.setInterval(1000);
    // The tick carries no count: statusLine works out the time left from retryAt_ at each repaint.
    connect(&countdown_, &QTimer::timeout, this, [this] { changed(); });
}

// Drops the commands and the stream while the members their callbacks use still exist.
StreamingPlayer::~StreamingPlayer() { removeCamera(); }

Variant StreamingPlayer::invoke(DispId id, InvokeKind kind, VariantList& args)
{
    // Must come first: apply takes args.front() as a fixed type without looking.
    checkedOperation(id, kind, args);
    return apply(id, args);
}

Variant StreamingPlayer::apply(DispId id, VariantList& args)
{
    const auto flag = [&args] { return std::get<bool>(args.front()); };
    const auto number = [&args] { return std::get<std::int16_t>(args.front()); };
    // The value is kept even with no stream open; openStream applies it to the next one.
    const auto setPicture = [&](std::int16_t& value) {
        value = number();
        if (stream_)
            stream_->setBalance(balanceOf(picture_));
    };

    switch (id) {
    case dispid::CurrentCamera: return camera_ ? camera_->name : std::string();
    case dispid::AddCamera: addCamera(args); break;
    case dispid::RemoveCameras: removeCamera(); break;
    case dispid::Playing:
        playing_ = flag();
        updatePassing();
        break;
    case dispid::Decoding:
        decoding_ = flag();
        updatePassing();
        break;
    case dispid::Brightness: setPicture(picture_.brightness); break;
    case dispid::Contrast: setPicture(picture_.contrast); break;
    case dispid::Saturation: setPicture(picture_.saturation); break;
    case dispid::Hue: setPicture(picture_.hue); break;
    case dispid::Compression: setCompression(number()); break;
    case dispid::Pan: step(number() * StepShare, 0, 0); break;
    case dispid::Tilt: step(0, number() * StepShare, 0); break;
    case dispid::Zoom: step(0, 0, number() * StepShare); break;
    case dispid::SetSpeed: speed_ = number(); break;
    case dispid::StopMotion:
        // The captures are copies, so the command does not need camera_ when it runs. They are
        // built before steer looks for a camera, hence the fallbacks for none. tours.front() is
        // reached only while touring, which patrol sets only when there is a tour.
        steer("stop", [token = camera_ ? camera_->profileToken : std::string(), tours = camera_ ? camera_->presetTours
                                                                                                 : std::vector<std::string>(),
                       touring = touring_](OnvifClient& client) {
            client.stop(token);
            if (touring)
                client.operatePresetTour(token, tours.front(), false);
        });
        touring_ = false;
        break;
    case dispid::Home:
        steer("go home", [token = camera_ ? camera_->profileToken : std::string()](OnvifClient& client) {
            client.gotoHome(token);
        });
        break;
    case dispid::Cruise: {
        const double speed = speedFraction();
        // Pans only, in the positive direction; tilt and zoom stay 0. After SetSpeed 3 the speed
        // is 0.8.
        steer("cruise", [token = camera_ ? camera_->profileToken : std::string(), speed](OnvifClient& client) {
            client.continuousMove(token, speed, 0, 0, CruiseDuration);
        });
        break;
    }
    case dispid::Patrol: patrol(); break;
    case dispid::Talk:
        // No audio back channel: the talk channel is released at once, as
        // the player reports it, once this call has returned.
        if (flag())
            QTimer::singleShot(0, this, [this] {
                if (sink_)
                    sink_("W0083", "The camera offers no audio back channel");
            });
        break;
    case dispid::RefreshLocale: changed(); break;
    default: break; // AudioEnabled, Property24, Property33: nothing here to switch
    }
    return {};
}

void StreamingPlayer::addCamera(VariantList& args)
{
    // The old camera goes first, so if unpacking or linking throws, the player is left with none.
    removeCamera();
    const AddCameraArgs camera = AddCameraArgs::unpack(args);
    OnvifClient client(OnvifCamera{camera.networkIP, camera.networkPort, camera.account, camera.password});
    // The observer holds the bare trace pointer and moves with the client into commands_, so the
    // trace must outlive both.
    if (Trace* trace = settings_.trace)
        client.setObserver([trace](const OnvifExchange& exchange) {
            TraceEntry entry;
            entry.kind = TraceEntry::Kind::Camera;
            // The exchange is over when it is reported; taking off its duration gives the time it
            // began.
            entry.time = std::chrono::system_clock::now() - exchange.duration;
            entry.duration = exchange.duration;
            entry.what = exchange.operation;
            entry.outcome = exchange.outcome;
            entry.fields = {{"camera", exchange.host + ":" + std::to_string(exchange.port)},
                            {"requestBytes", std::to_string(exchange.requestBytes)},
                            {"answerBytes", std::to_string(exchange.answerBytes)}};
            entry.detail = maskPasswords(exchange.request + "\n\n" + exchange.answer);
            trace->add(std::move(entry));
        });
    const auto timeout = std::chrono::seconds(settings_.cameraTimeoutSeconds);
    // Set once, ahead of both linkCamera and learnAbilities, which use this same client.
    client.setDeadline(Clock::now() + timeout);
    camera_ = std::make_unique<LinkedCamera>(linkCamera(camera, settings_, client));
    // Kept because every reconnect opens the stream with them again.
    account_ = camera.account;
    password_ = camera.password;
    if (camera.out)
        *camera.out = 1;
    // Forgotten so that the new camera is sent its first level even if the previous camera had the
    // same one.
    compressionSent_.reset();
    // The stream connects in the background while the camera is asked the rest.
    openStream();
    if (camera_->onvif) {
        // The client is moved away just below, so the camera's abilities must be learned before
        // that. Without ONVIF commands_ stays empty, which steer and setCompression check for.
        learnAbilities(*camera_, client);
        commands_ = std::make_unique<CameraCommands>(std::move(client), timeout, [this](const std::string& failure) {
            // Queued, so the note is set on the widget's thread; the call is dropped if the widget
            // is gone by then.
            QMetaObject::invokeMethod(this, [this, note = text(failure)] { setNote(note); }, Qt::QueuedConnection);
        });
    }
}

// Also works with no camera, as addCamera and the destructor call it regardless. The playing and
// decoding switches, picture values and speed are kept and carry over to the next camera.
void StreamingPlayer::removeCamera()
{
    commands_.reset();
    // Dropped before newest_ is cleared below, since a frame delivered later would fill it again.
    stream_.reset();
    retry_.stop();
    countdown_.stop();
    retryDelay_.reset();
    camera_.reset();
    account_.clear();
    password_.clear();
    touring_ = false;
    lostWhy_.clear();
    note_.clear();
    {
        const std::lock_guard lock(newestGuard_);
        newest_ = {};
    }
    shown_ = {};
    picturesShown_ = 0;
    frameRate_.reset();
    changed();
}

// Called for a new camera and by the retry timer. camera_ must be set, which is why removeCamera
// stops that timer.
void StreamingPlayer::openStream()
{
    countdown_.stop();
    stream_.reset();
    const std::uint64_t number = ++streamNumber_;
    StreamSession::Listener listener;
    listener.frame = [this, number](VideoFrame frame) {
        {
            // A frame replaces the one still waiting, and only one showNewest call is queued at a
            // time. If three frames come before it runs, the third is shown and the first two are
            // skipped, so a slow window does not pile up work.
            const std::lock_guard lock(newestGuard_);
            newest_ = std::move(frame);
            if (showPending_)
                return;
            showPending_ = true;
        }
        QMetaObject::invokeMethod(this, [this, number] { showNewest(number); }, Qt::QueuedConnection);
    };
    listener.lost = [this, number](const std::string& why) {
        QMetaObject::invokeMethod(this, [this, number, why = text(why)] { streamLost(number, why); },
                                  Qt::QueuedConnection);
    };
    traceStream("stream opened", "connecting");
    stream_ = StreamSessions::module().open(camera_->uri, account_, password_, std::move(listener));
    // A new stream starts without the earlier settings, so the balance and the passing switch are
    // given to it each time, reconnects included.
    stream_->setBalance(balanceOf(picture_));
    updatePassing();
    changed();
}

void StreamingPlayer::streamLost(std::uint64_t stream, const QString& why)
{
    // The number rules out a call queued by an earlier stream. Removing the camera does not change
    // the number, so camera_ is checked as well.
    if (stream != streamNumber_ || !camera_)
        return;
    // shown_ is left alone, so the last picture stays up during the wait.
    stream_.reset();
    lostWhy_ = why;
    // Each loss takes the next delay. Only a picture that arrives resets the series, in
    // showNewest, so a stream that opens and fails without one does not.
    const std::chrono::seconds delay = retryDelay_.next();
    traceStream("stream lost", why.toStdString() + "; trying again in " + std::to_string(delay.count()) + " s");
    retryAt_ = Clock::now() + delay;
    retry_.start(delay);
    countdown_.start();
    changed();
}

void StreamingPlayer::showNewest(std::uint64_t stream)
{
    VideoFrame frame;
    {
        const std::lock_guard lock(newestGuard_);
        // Cleared under the same lock that takes the frame: a frame arriving afterwards queues a
        // new call instead of waiting unseen.
        showPending_ = false;
        frame = std::move(newest_);
        newest_ = {};
    }
    if (stream != streamNumber_ || !frame.pixels)
        return;
    shown_ = std::move(frame);
    ++picturesShown_;
    frameRate_.count(Clock::now());
    // Traces the first picture and the first after a loss, not every frame. It reads lostWhy_, so
    // it must stay ahead of the clearing below.
    if (picturesShown_ == 1 || !lostWhy_.isEmpty())
        traceStream("stream live", std::to_string(shown_.width) + "x" + std::to_string(shown_.height));
    if (!lostWhy_.isEmpty()) {
        lostWhy_.clear();
        retryDelay_.reset();
    }
    // Only what changed is drawn again: the picture, and the status line
    // when its text did (the frame rate changes once a second at most).
    update(pictureArea());
    if (statusLine() != statusShown_)
        update(statusArea());
    emit pictureShown();
}

void StreamingPlayer::updatePassing()
{
    // Frames are wanted only when playing and decoding are both on; with no stream the switches
    // wait for openStream.
    if (stream_)
        stream_->setPassing(playing_ && decoding_);
    changed();
}

void StreamingPlayer::setNote(const QString& note)
{
    note_ = note;
    changed();
}

void StreamingPlayer::traceStream(const std::string& what, const std::string& outcome)
{
    if (!settings_.trace)
        return;
    TraceEntry entry;
    entry.kind = TraceEntry::Kind::Stream;
    entry.time = std::chrono::system_clock::now();
    entry.what = what;
    // Masked before it is stored, as is the address below, since a stream address can carry a
    // password.
    entry.outcome = maskPasswords(outcome);
    if (camera_)
        entry.fields = {{"camera", camera_->name}, {"address", maskPasswords(camera_->uri)}};
    settings_.trace->add(std::move(entry));
}

void StreamingPlayer::changed()
{
    update();
    emit statusChanged();
}

// With no camera it leaves a note and returns normally; with a camera that cannot be steered it
// throws; otherwise the command is sent. Callers must therefore not take a normal return as proof
// that something was sent. The word passed in ends both messages, as in "nothing to stop".
void StreamingPlayer::steer(const char* what, std::function<void(OnvifClient&)> command)
{
    if (!camera_) {
        // No box: the buttons call the player whether or not a camera is current.
        setNote(QString("No camera: nothing to %1").arg(what));
        return;
    }
    if (!camera_->hasPtz || !commands_)
        throw Failure("The camera " + camera_->name + " offers no pan, tilt or zoom to " + what);
    // The old note is cleared before sending, so a failure reported by this command is not wiped
    // out.
    setNote({});
    commands_->send(std::move(command));
}

void StreamingPlayer::step(double pan, double tilt, double zoom)
{
    const bool relative = camera_ && camera_->relativeMove;
    const double speed = speedFraction();
    const auto sign = [](double value) { return value > 0 ? 1.0 : value < 0 ? -1.0 : 0.0; };
    steer("move", [token = camera_ ? camera_->profileToken : std::string(), relative, pan, tilt, zoom, speed,
                   sign](OnvifClient& client) {
        // A relative move keeps the distance: Pan 3 arrives as 3 * 0.1 / 3 = 0.1. Otherwise only
        // the direction counts, and Pan 3 and Pan 1 are the same 300 ms move at the current speed.
        if (relative)
            client.relativeMove(token, pan, tilt, zoom, speed);
        else
            client.continuousMove(token, sign(pan) * speed, sign(tilt) * speed, sign(zoom) * speed, StepDuration);
    });
}

void StreamingPlayer::patrol()
{
    // Keeps tours.front() below from meeting an empty list. A missing camera or one without PTZ is
    // left to steer, which has its own answer for each.
    if (camera_ && camera_->hasPtz && camera_->presetTours.empty())
        throw Failure("The camera " + camera_->name + " offers no preset tour to patrol");
    steer("patrol", [token = camera_ ? camera_->profileToken : std::string(),
                     tours = camera_ ? camera_->presetTours : std::vector<std::string>()](OnvifClient& client) {
        client.operatePresetTour(token, tours.front(), true);
    });
    // Reached without a camera too, since steer then only leaves a note; no tour is running in
    // that case.
    touring_ = camera_ != nullptr;
}

void StreamingPlayer::setCompression(std::int16_t level)
{
    // A level already sent is not sent again. After addCamera nothing counts as sent, so any level
    // differs.
    if (!camera_ || compressionSent_ == level)
        return;
    if (!camera_->encoder || !commands_)
        throw Failure("The camera " + camera_->name + " offers no encoder settings (SetVideoEncoderConfiguration)");
    // Noted only past the check, so a refused level is refused again rather than skipped. Level 3
    // goes out as quality 6.
    compressionSent_ = level;
    commands_->send([configuration = *camera_->encoder, quality = level * QualityPerLevel](OnvifClient& client) {
        client.setEncoderQuality(configuration, quality);
    });
}

// SetSpeed's -5 to 5 as a share of the camera's top speed; 0 is its default.
double StreamingPlayer::speedFraction() const
{
    // SetSpeed 3 gives 0.8 and 5 gives 1. At -5 the sum is 0, which would not move the camera, so
    // the lower bound of 0.1 applies.
    return speed_ == 0 ? DefaultSpeed : std::clamp((speed_ + 5) / 10.0, 0.1, 1.0);
}

QString StreamingPlayer::statusLine() const
{
    if (!camera_)
        return note_.isEmpty() ? QString("No camera") : note_;
    QString line = text(camera_->name);
    if (!camera_->profileName.empty())
        line += " · " + text(camera_->profileName);
    if (shown_.pixels)
        line += QString(" · %1×%2").arg(shown_.width).arg(shown_.height);
    if (shown_.pixels && frameRate_.perSecond() > 0)
        line += QString(" · %1 fps").arg(frameRate_.perSecond());
    line += " · from the " + text(camera_->source) + " · ";
    // The first match wins: a loss is shown even while paused, and "live" needs an open stream and
    // a picture.
    if (!lostWhy_.isEmpty()) {
        // Rounded up, so 1.2 s left reads as 2. The lower bound of 0 covers a timer that fires a
        // little late.
        const auto left = std::chrono::ceil<std::chrono::seconds>(retryAt_ - Clock::now()).count();
        line += QString("lost (%1), reconnecting in %2 s").arg(lostWhy_).arg(std::max<long long>(left, 0));
    } else if (!playing_)
        line += "paused";
    else if (!decoding_)
        line += "decoding off";
    else if (!shown_.pixels || !stream_)
        line += "connecting";
    else
        line += "live";
    if (!note_.isEmpty())
        line += " · " + note_;
    return line;
}

QImage StreamingPlayer::picture() const
{
    if (!shown_.pixels)
        return {};
    // QImage only wraps the frame's memory; copy() gives the caller an image that outlives shown_.
    return QImage(shown_.pixels, shown_.width, shown_.height, shown_.stride, QImage::Format_RGB32).copy();
}

QRect StreamingPlayer::statusArea() const
{
    const int lineHeight = fontMetrics().height() + 4;
    return {0, height() - lineHeight, width(), lineHeight};
}

QRect StreamingPlayer::pictureArea() const
{
    // Everything above the status line. Together the two areas cover the whole widget, as opaque
    // painting needs.
    return rect().adjusted(0, 0, 0, -statusArea().height());
}

void StreamingPlayer::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    const QRect pictureArea = this->pictureArea();
    if (shown_.pixels) {
        // The frame as it came, scaled into the place keeping its aspect,
        // the margins black.
        const QImage frame(shown_.pixels, shown_.width, shown_.height, shown_.stride, QImage::Format_RGB32);
        // The largest size of the same shape that fits: 1920x1080 in a place of 352x270 becomes
        // 352x198.
        QSize size = frame.size().scaled(pictureArea.size(), Qt::KeepAspectRatio);
        const QRect target(pictureArea.center() - QPoint(size.width() / 2, size.height() / 2), size);
        for (const QRect& margin : QRegion(pictureArea).subtracted(target))
            painter.fillRect(margin, Qt::black);
        painter.drawImage(target, frame);
        if (!playing_ || !decoding_) {
            painter.setPen(Qt::white);
            painter.drawText(target.adjusted(6, 6, -6, -6), Qt::AlignTop | Qt::AlignLeft,
                             playing_ ? "DECODING OFF" : "PAUSED");
        }
    } else {
        painter.fillRect(pictureArea, Qt::black);
    }
    const QRect statusArea = this->statusArea();
    // A repaint of the picture alone stops here. statusShown_ thus stays the text really on
    // screen, which showNewest compares to decide whether the line needs drawing.
    if (!event->rect().intersects(statusArea))
        return;
    statusShown_ = statusLine();
    painter.fillRect(statusArea, QColor(24, 24, 24));
    painter.setPen(QColor(230, 230, 230));
    painter.drawText(statusArea.adjusted(4, 0, -4, 0), Qt::AlignVCenter | Qt::AlignLeft,
                     fontMetrics().elidedText(statusShown_, Qt::ElideRight, statusArea.width() - 8));
}

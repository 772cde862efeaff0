#include "StreamingPlayer.h"

#include "AddCameraArgs.h"
#include "AlarmLine.h"
#include "CameraLink.h"
#include "CameraSteering.h"
#include "EventWatch.h"
#include "Failure.h"
#include "LinkTrace.h"
#include "OnvifTypes.h"
#include "LivePicture.h"
#include "PictureBalance.h"
#include "PlayerCallTable.h"

#include <QPaintEvent>
#include <QPainter>

#include <exception>
#include <memory>
#include <variant>

namespace {

// One step of the buttons (magnitude 3) moves a tenth of the camera's range.
constexpr double StepShare = 0.1 / 3;
// A note stays on the status line this long, or until the next call.
constexpr auto NoteLasts = std::chrono::seconds(10);

QString text(const std::string& utf8) { return QString::fromStdString(utf8); }

SteadyClock& clockOf(const StreamingSettings& settings)
{
    return settings.clock ? *settings.clock : SteadyClock::real();
}

std::string where(const AddCameraArgs& camera) { return camera.networkIP + ":" + std::to_string(camera.networkPort); }

// The account as the stream's RTSP sessions (video and talk) get it:
// nothing where the camera's link says it must not go.
struct StreamAccount {
    std::string account;
    std::string password;
};

StreamAccount streamAccount(const LinkedCamera& camera, const OnvifCamera& login)
{
    if (!camera.sendAccount)
        return {};
    return {login.account, login.password};
}

// What the add's exchange has told the window so far.
struct AddNews {
    std::optional<LinkedCamera> linked; // the stream's address is known
    std::exception_ptr failure;
};

} // namespace

StreamingPlayer::StreamingPlayer(StreamingSettings settings, QWidget* parent)
    : QWidget(parent), settings_(std::move(settings)), trace_(std::make_unique<LinkTrace>(settings_.trace)),
      steering_(std::make_unique<CameraSteering>([this](const std::string& note) { setNote(note); })),
      stream_(settings_.sessions, std::chrono::seconds(settings_.stallSeconds),
              std::chrono::seconds(settings_.cameraTimeoutSeconds), clockOf(settings_),
              [this](const std::string& what, const std::string& outcome) {
                  trace_->streamChanged(what, outcome, camera_ ? camera_->name : std::string(),
                                       camera_ ? camera_->uri : std::string());
              }),
      talk_(nullptr, settings_.talkSource,
            [this](const std::string& what, const std::string& outcome) {
                trace_->streamChanged(what, outcome, camera_ ? camera_->name : std::string(),
                                     camera_ ? camera_->uri : std::string());
            }),
      noteEnd_(clockOf(settings_), [this] { changed(); })
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    stream_.keepCoded(settings_.clipPreSeconds);
    connect(&stream_, &LiveStream::changed, this, &StreamingPlayer::changed);
    connect(&stream_, &LiveStream::pictureShown, this, &StreamingPlayer::showPicture);
    connect(&talk_, &CameraTalk::changed, this, &StreamingPlayer::changed);
    connect(&talk_, &CameraTalk::released, this, &StreamingPlayer::releaseTalk);
    connect(&talk_, &CameraTalk::noted, this, &StreamingPlayer::setNote);
    if (!settings_.motionAlarmTo.empty())
        alarms_ = std::make_unique<AlarmLineSender>(
            settings_.motionAlarmTo, alarmNews_.open(),
            [this](const std::string& line, const std::string& failure) {
                const AlarmLineSender::Unsent unsent = alarms_->unsent();
                trace_->event("alarm line", failure.empty() ? "sent" : failure, camera_ ? camera_->name : std::string(),
                              {{"line", line},
                               {"to", settings_.motionAlarmTo},
                               {"coalesced", std::to_string(unsent.coalesced)},
                               {"dropped", std::to_string(unsent.dropped)}});
                if (!failure.empty())
                    setNote(failure);
            });
    tick_.setInterval(1000);
    connect(&tick_, &QTimer::timeout, this, [this] {
        if (statusLine() != statusShown_)
            changed();
    });
}

StreamingPlayer::~StreamingPlayer() { removeCamera(); }

Variant StreamingPlayer::invoke(DispId id, InvokeKind kind, VariantList& args)
{
    checkedOperation(id, kind, args);
    if (standby_ && id != dispid::AddCamera)
        dropPicture();
    // Each call starts with a clean line: a note tells of the last one.
    if (id != dispid::CurrentCamera && !note_.empty())
        setNote({});
    return apply(id, args);
}

Variant StreamingPlayer::apply(DispId id, VariantList& args)
{
    const auto flag = [&args] { return std::get<bool>(args.front()); };
    const auto number = [&args] { return std::get<std::int16_t>(args.front()); };
    const auto setPicture = [&](std::int16_t& value) {
        value = number();
        stream_.setBalance(balanceOf(picture_));
    };

    switch (id) {
    case dispid::CurrentCamera: return camera_ ? camera_->name : std::string();
    case dispid::AddCamera: addCamera(args); break;
    case dispid::RemoveCameras: retireCamera(); break;
    case dispid::Playing:
        playing_ = flag();
        setPassing();
        break;
    case dispid::Decoding:
        decoding_ = flag();
        setPassing();
        break;
    case dispid::Brightness: setPicture(picture_.brightness); break;
    case dispid::Contrast: setPicture(picture_.contrast); break;
    case dispid::Saturation: setPicture(picture_.saturation); break;
    case dispid::Hue: setPicture(picture_.hue); break;
    case dispid::Compression: steering_->setCompression(number()); break;
    case dispid::Pan: steering_->step(number() * StepShare, 0, 0); break;
    case dispid::Tilt: steering_->step(0, number() * StepShare, 0); break;
    case dispid::Zoom: steering_->step(0, 0, number() * StepShare); break;
    case dispid::SetSpeed: steering_->setSpeed(number()); break;
    case dispid::StopMotion: steering_->stop(); break;
    case dispid::Home: steering_->home(); break;
    case dispid::Cruise: steering_->cruise(); break;
    case dispid::Patrol: steering_->patrol(); break;
    case dispid::Talk: talk(flag()); break;
    case dispid::RefreshLocale: changed(); break;
    default: break; // AudioEnabled, Property24, Property33: nothing here to switch
    }
    return {};
}

// The camera RemoveCameras took while its picture still plays, and how it
// was added, to bring it back.
struct StreamingPlayer::Standby {
    LinkedCamera camera;
    OnvifCamera login;
    std::string location;
};

// The exchange runs on the camera's command thread; the window serves its
// events meanwhile and opens the stream once its address is known. A removal
// or another add while it waits (nothing the tester clicks: user input
// waits) ends the wait; so does the application quitting.
//
// The camera on show (or the one RemoveCameras took just before) goes only
// once the new one is found: an add that fails leaves it playing.
void StreamingPlayer::addCamera(VariantList& args)
{
    std::unique_ptr<Standby> before = std::move(standby_);
    ++changes_;
    wait_.wake();
    const std::uint64_t add = changes_;
    const AddCameraArgs camera = AddCameraArgs::unpack(args);
    std::string location = alarmLocation_ ? alarmLocation_(camera.nodeKey) : camera.nodeKey;
    const auto timeout = std::chrono::seconds(settings_.cameraTimeoutSeconds);
    const OnvifCamera login{camera.networkIP, camera.networkPort, camera.account, camera.password};
    // Its copies share what the add learns of the camera; the events' copy
    // is cancelled apart.
    const OnvifClient onvif(login);
    // The new camera's command thread; the camera on show keeps its own.
    auto trial = std::make_unique<CameraSteering>([this](const std::string& note) { setNote(note); });
    trial->setSpeed(steering_->speed());
    CameraCommands& commands = trial->start(onvif, timeout, trace_->exchangeObserver());
    connectingTo_ = where(camera);
    changed();

    auto news = std::make_shared<AddNews>();
    // Runs on the window's thread, delivered through the camera's news, which
    // goes with the camera: never after a removal.
    const auto tell = [this, news](auto change) {
        return [this, news, change] {
            change(*news);
            wait_.wake();
        };
    };
    commands.send(CameraCommands::Kind::Setting, [camera, settings = settings_, toWindow = commands.toWindow(),
                                                  tell](OnvifClient& client) {
        try {
            LinkedCamera linked = linkCamera(camera, settings, client);
            toWindow(tell([linked](AddNews& n) { n.linked = linked; }));
        } catch (...) {
            toWindow(tell([failure = std::current_exception()](AddNews& n) { n.failure = failure; }));
        }
    });

    const bool quitting = !wait_.until([&] { return news->linked || news->failure || changes_ != add; });
    if (changes_ != add) {
        // The picture of the camera taken before goes, unless the call that
        // replaced this add shows its own.
        if (before && !camera_)
            dropPicture();
        throw Failure("Adding the camera at " + where(camera) + " was given up: another call replaced it");
    }
    connectingTo_.clear();
    if (quitting || news->failure) {
        trial->release();
        if (before && !quitting)
            restore(std::move(*before));
        changed();
    }
    if (quitting)
        throw Failure("Adding the camera at " + where(camera) + " was given up: the console is closing");
    if (news->failure)
        rethrowAddFailure(news->failure);
    removeCamera();
    steering_ = std::move(trial);
    const StreamAccount account = streamAccount(*news->linked, login);
    try {
        stream_.setPlace(pictureArea().size());
        stream_.open(news->linked->uri, account.account, account.password);
    } catch (...) {
        removeCamera();
        dropPicture();
        throw;
    }
    if (!news->linked->loginNote.empty())
        trace_->streamChanged("stream login", news->linked->loginNote, news->linked->name, news->linked->uri);
    const std::string loginWarning = news->linked->loginWarning ? news->linked->loginNote : std::string();
    present(std::move(*news->linked), login, std::move(location), onvif);
    if (!loginWarning.empty())
        setNote(loginWarning);
    if (camera.out)
        *camera.out = 1;
}

void StreamingPlayer::rethrowAddFailure(const std::exception_ptr& failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const OnvifFailure& refused) {
        // An answer refused for its size stays named once the box is gone.
        if (refused.cause() == OnvifFailure::Cause::TooLarge)
            setNote(refused.what());
        throw;
    }
}

void StreamingPlayer::present(LinkedCamera linked, const OnvifCamera& login, std::string location,
                           const OnvifClient& onvif)
{
    camera_ = std::make_unique<LinkedCamera>(std::move(linked));
    login_ = std::make_unique<OnvifCamera>(login);
    location_ = std::move(location);
    trace_->streamChanged("stream address", camera_->addressNote, camera_->name, camera_->uri);
    // What the camera can do is asked on its command thread from here on,
    // ahead of the commands to come: the add is done once the stream opens.
    steering_->steer(*camera_);
    const StreamAccount account = streamAccount(*camera_, login);
    talk_.setCamera(camera_->uri, account.account, account.password);
    if (camera_->onvif)
        events_ = std::make_unique<EventWatch>(
            onvif.withOwnCancel(),
            CameraEvents::Timing{settings_.eventTermination, std::chrono::seconds(settings_.cameraTimeoutSeconds)},
            *trace_, camera_->name,
            EventWatch::Hooks{[this] { changed(); }, [this] { motionStarted(); },
                              [this](const std::string& note) { setNote(note); }});
    tick_.start();
    changed();
}

void StreamingPlayer::restore(Standby before)
{
    const OnvifClient onvif(before.login);
    steering_->start(onvif, std::chrono::seconds(settings_.cameraTimeoutSeconds), trace_->exchangeObserver());
    present(std::move(before.camera), before.login, std::move(before.location), onvif);
}

void StreamingPlayer::retireCamera()
{
    if (!camera_ || !login_)
        return removeCamera();
    auto standby = std::make_unique<Standby>(Standby{*camera_, *login_, location_});
    removeCamera(Picture::Kept);
    standby_ = std::move(standby);
    // An add that follows at once takes it; anything else drops it.
    QTimer::singleShot(0, this, [this] {
        if (standby_)
            dropPicture();
    });
}

void StreamingPlayer::dropPicture()
{
    standby_.reset();
    stream_.close();
    // Play applies to a camera: the next one added starts paused.
    playing_ = false;
    setPassing();
}

void StreamingPlayer::removeCamera(Picture picture)
{
    ++changes_;
    wait_.wake();
    // The subscription ends (its Unsubscribe sent) while the commands end:
    // the window waits for both together.
    if (events_)
        events_->stop();
    const bool talking = talk_.on();
    talk_.setCamera({}, {}, {});
    if (talking)
        releaseTalk("The camera was removed");
    steering_->release();
    events_.reset();
    if (picture == Picture::Closed) {
        standby_.reset();
        stream_.close();
    }
    tick_.stop();
    camera_.reset();
    login_.reset();
    location_.clear();
    connectingTo_.clear();
    note_.clear();
    changed();
}

void StreamingPlayer::talk(bool on)
{
    if (!on)
        return talk_.stop();
    if (!camera_)
        return releaseTalk("No camera to talk to");
    try {
        talk_.start();
    } catch (const std::exception& failure) {
        trace_->streamChanged("talk ended", failure.what(), camera_->name, camera_->uri);
        releaseTalk(failure.what());
    }
}

void StreamingPlayer::releaseTalk(const std::string& why)
{
    QTimer::singleShot(0, this, [this, why] {
        if (sink_)
            sink_("W0083", why);
    });
}

void StreamingPlayer::motionStarted()
{
    if (!alarms_)
        return;
    if (location_.empty())
        return setNote("No alarm line sent: the camera has no location (its node key is empty)");
    if (alarms_->send(location_) != AlarmLineSender::Taken::Dropped)
        return;
    // Told at most once a second, with the count so far.
    const auto now = std::chrono::steady_clock::now();
    if (now - droppedTold_ < AlarmLineSender::Spacing)
        return;
    droppedTold_ = now;
    trace_->event("alarm line", "dropped: " + std::to_string(AlarmLineSender::MostWaiting) + " lines wait to be sent",
                  camera_ ? camera_->name : std::string(),
                  {{"to", settings_.motionAlarmTo}, {"dropped", std::to_string(alarms_->unsent().dropped)}});
}

void StreamingPlayer::setPassing()
{
    stream_.setPassing(playing_ && decoding_);
    changed();
}

void StreamingPlayer::setNote(const std::string& note)
{
    note_ = note;
    noteSince_ = now();
    if (note_.empty())
        noteEnd_.stop();
    else
        noteEnd_.start(NoteLasts);
    changed();
}

std::chrono::steady_clock::time_point StreamingPlayer::now() const
{
    return clockOf(settings_).now();
}

std::optional<PlayerSwitches> StreamingPlayer::switches() const
{
    return PlayerSwitches{playing_, decoding_, talk_.on()};
}

PlayerStatus StreamingPlayer::status() const
{
    PlayerStatus s;
    s.connectingTo = connectingTo_;
    if (camera_) {
        s.camera = camera_->name;
        s.profile = camera_->profileName;
        s.source = camera_->source;
        s.address = camera_->uri;
    }
    const VideoFrame& shown = stream_.shown();
    if (shown.pixels) {
        s.width = shown.streamWidth;
        s.height = shown.streamHeight;
        s.framesPerSecond = stream_.framesPerSecond();
    }
    s.stream = stream_.state();
    s.playing = playing_;
    s.decoding = decoding_;
    s.lostWhy = stream_.lostWhy();
    s.retryInSeconds = stream_.retryInSeconds();
    s.motion = events_ && events_->moving();
    s.talking = talk_.talking();
    s.recording = stream_.recording();
    if (now() - noteSince_ < NoteLasts)
        s.note = note_;
    return s;
}

QString StreamingPlayer::statusLine() const { return text(::statusLine(status())); }

QString StreamingPlayer::statusShown() const
{
    return fittedStatusLine(fontMetrics(), statusArea().adjusted(4, 0, -4, 0).width(), status());
}

QString StreamingPlayer::pictureMark() const
{
    // Asked for every picture drawn: only what the mark depends on.
    PlayerStatus s;
    s.stream = stream_.state();
    s.playing = playing_;
    s.decoding = decoding_;
    return text(::pictureMark(s));
}

QImage StreamingPlayer::picture() const { return imageOf(stream_.shown()).copy(); }

std::string StreamingPlayer::cameraName() const { return camera_ ? camera_->name : std::string(); }

QImage StreamingPlayer::fullPicture() const { return imageOf(stream_.fullPicture()).copy(); }

void StreamingPlayer::startClip(const std::string& file)
{
    stream_.startClip(file);
    trace_->streamChanged("clip started", file, cameraName(), camera_ ? camera_->uri : std::string());
    changed();
}

void StreamingPlayer::stopClip()
{
    const bool was = stream_.recording();
    try {
        stream_.stopClip();
    } catch (const Failure& failure) {
        trace_->streamChanged("clip ended", failure.what(), cameraName(), camera_ ? camera_->uri : std::string());
        changed();
        throw;
    }
    if (was)
        trace_->streamChanged("clip ended", "ok", cameraName(), camera_ ? camera_->uri : std::string());
    changed();
}

QSize StreamingPlayer::streamSize() const
{
    const VideoFrame& shown = stream_.shown();
    return shown.pixels ? QSize(shown.streamWidth, shown.streamHeight) : QSize();
}

void StreamingPlayer::showPicture()
{
    // Drawn at once, and only the picture: the status line follows the
    // stream's changes and the once-a-second tick (the frame rate changes
    // once a second at most).
    repaint(pictureArea());
    emit pictureShown();
}

void StreamingPlayer::changed()
{
    update();
    emit statusChanged();
}

QRect StreamingPlayer::statusArea() const
{
    const int lineHeight = fontMetrics().height() + 4;
    return {0, height() - lineHeight, width(), lineHeight};
}

QRect StreamingPlayer::pictureArea() const { return rect().adjusted(0, 0, 0, -statusArea().height()); }

void StreamingPlayer::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    stream_.setPlace(pictureArea().size());
}

void StreamingPlayer::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    paintPicture(painter, pictureArea(), stream_.shown(), pictureMark());
    const QRect statusArea = this->statusArea();
    if (!event->rect().intersects(statusArea))
        return;
    const PlayerStatus now = status();
    const QString line = text(::statusLine(now));
    if (line != statusShown_)
        setToolTip(line); // the whole line, where the place cuts it
    statusShown_ = line;
    paintStatusLine(painter, statusArea, now);
}

#pragma once
#include "CameraTalk.h"
#include "ClockTimer.h"
#include "EvidenceSource.h"
#include "LiveStream.h"
#include "LocalWait.h"
#include "PictureValues.h"
#include "PlayerControl.h"
#include "PlayerStatus.h"
#include "StreamingSettings.h"
#include "WindowNews.h"

#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <exception>
#include <memory>
#include <string>

// The ONVIF client stays inside the player: the window and its users never
// see it.
class AlarmLineSender;
class CameraSteering;
class EventWatch;
class LinkTrace;
class OnvifClient;
struct LinkedCamera;
struct OnvifCamera;

// The console's player for real cameras: it finds a camera over ONVIF (or
// by an address template), shows its live RTSP picture in the player's place
// with a status line, and steers it through the camera's PTZ service. It
// hands each call to the part whose job it is: the camera's steering and its
// command thread (CameraSteering), the stream (LiveStream), the camera's
// events (EventWatch) and the alarm lines of its motion (AlarmLineSender),
// talk over its back channel (CameraTalk), the trace of the link
// (LinkTrace), the status line (statusLine) and the drawing (LivePicture).
//
// The window never waits on the network: AddCamera's exchange runs on the
// camera's command thread while the window serves its events in a local loop
// without user input, and returns once the stream's address is known and the
// stream opens (or with the exchange's failure); what the camera can do is
// asked after that on the same thread, ahead of the camera's later commands;
// a camera that goes takes at most a second.
//
// The threads of one camera, and what each owns:
// - the window's (the application's): this player and its parts, and
//   everything the status line and the picture show. Every other thread
//   hands it results as news (WindowNews): each part opens a round for its
//   thread or session and closes it as that goes, so nothing of a camera
//   gone runs here.
// - the command thread (a Worker of CameraCommands, through CameraSteering):
//   the add's exchange, the questions of what the camera can do and the
//   commands, with its own copy of the ONVIF client and what the commands
//   know of the camera (its abilities, the tour patrolled, the compression
//   level the camera took).
// - the events' thread (a Worker of CameraEvents, through EventWatch): the
//   subscription, its pulls and renewals and the Unsubscribe at the end,
//   with a copy of the client cancelled on its own.
// - talk (CameraTalk): the threads of its TalkSession in the stream module,
//   GStreamer's, which own the back channel's pipelines and look for the
//   capture device.
// - the stream (LiveStream): the threads of its StreamSession, GStreamer's,
//   which own the pipeline and hand the newest frame over under a lock; a
//   failed connection is probed on a Worker of the session's.
// Besides, one Worker for the whole player sends the alarm lines. A Worker
// that stops ends its call in flight and is waited for at most a second;
// one still busy is let go, and what it would still tell reaches nothing:
// the ONVIF exchanges it shows the trace pass a gate closed as it goes.
class StreamingPlayer : public QWidget, public PlayerControl, public EvidenceSource {
    Q_OBJECT
public:
    explicit StreamingPlayer(StreamingSettings settings, QWidget* parent = nullptr);
    ~StreamingPlayer() override;

    Variant invoke(DispId id, InvokeKind kind, VariantList& args) override;
    // The sink runs from the event loop, after the call that caused it.
    void setMessageSink(MessageSink sink) override { sink_ = std::move(sink); }
    void setAlarmLocation(AlarmLocation location) override { alarmLocation_ = std::move(location); }
    std::optional<PlayerSwitches> switches() const override;

    // The whole status line; the place shows it fitted (fittedStatusLine).
    QString statusLine() const;
    // The line as the place shows it now.
    QString statusShown() const;
    // What is written over the picture: "PAUSED: press Play", DECODING OFF, LOST, or nothing.
    QString pictureMark() const;
    // A copy of the picture on show, at the size it is drawn; null when none.
    QImage picture() const;
    // The stream's own size, as decoded; empty before the first picture.
    QSize streamSize() const;
    // Pictures shown since the camera was added.
    std::uint64_t picturesShown() const { return stream_.picturesShown(); }

    std::string cameraName() const override;
    QImage fullPicture() const override;
    void startClip(const std::string& file) override;
    void stopClip() override;
    bool recording() const override { return stream_.recording(); }
    void tell(const std::string& note) override { setNote(note); }

    QSize sizeHint() const override { return {352, 288}; }

signals:
    void pictureShown();
    void statusChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    Variant apply(DispId id, VariantList& args);
    void addCamera(VariantList& args);
    struct Standby;
    // The camera found (its stream open) goes on show: steered, its talk and
    // events ready.
    void present(LinkedCamera linked, const OnvifCamera& login, std::string location, const OnvifClient& onvif);
    // A camera taken by RemoveCameras comes back after a failed add.
    void restore(Standby before);
    // RemoveCameras: the camera goes at once, its picture at the next turn of
    // the event loop or at the next call, unless an add comes first.
    void retireCamera();
    // The picture goes, with nothing to follow it.
    void dropPicture();
    enum class Picture { Closed, Kept };
    void removeCamera(Picture picture = Picture::Closed);
    // Throws the add's failure; one that refused an answer too large is also
    // left on the status line.
    [[noreturn]] void rethrowAddFailure(const std::exception_ptr& failure);
    void talk(bool on);
    // Talk released: the player's "W0083", once the call under way has returned.
    void releaseTalk(const std::string& why);
    void motionStarted();
    void setPassing();
    PlayerStatus status() const;
    void showPicture();
    void setNote(const std::string& note);
    std::chrono::steady_clock::time_point now() const;
    void changed();
    QRect statusArea() const;
    QRect pictureArea() const;

    StreamingSettings settings_;
    MessageSink sink_;
    AlarmLocation alarmLocation_;
    std::unique_ptr<LinkTrace> trace_;
    LocalWait wait_;
    // Counts adds and removals: an add waiting on its camera gives up when
    // the count moves on.
    std::uint64_t changes_ = 0;
    std::string connectingTo_; // HOST:PORT while an add waits on its camera
    // RemoveCameras took the camera, its picture still on show: an add that
    // follows is tried meanwhile, and the camera comes back when it fails.
    std::unique_ptr<Standby> standby_;

    std::unique_ptr<LinkedCamera> camera_;
    std::unique_ptr<OnvifCamera> login_; // how camera_ was added
    std::string location_; // the camera's, in its alarm lines
    std::unique_ptr<CameraSteering> steering_;
    std::unique_ptr<EventWatch> events_;
    WindowNews alarmNews_; // what became of each alarm line
    std::unique_ptr<AlarmLineSender> alarms_; // with MotionAlarmTo set
    std::chrono::steady_clock::time_point droppedTold_; // when a dropped alarm line was last traced
    LiveStream stream_;
    CameraTalk talk_;
    bool playing_ = false;
    bool decoding_ = true;
    PictureValues picture_;
    std::string note_;
    std::chrono::steady_clock::time_point noteSince_;
    ClockTimer noteEnd_; // redraws the line when the note has had its time
    QTimer tick_; // once a second while a camera is added: the frame rate and the count to the next try
    QString statusShown_; // the status line as last drawn
};

#pragma once
#include "FrameRate.h"
#include "PlayerControl.h"
#include "RetryDelay.h"
#include "SimulatedPlayerState.h"
#include "StreamSession.h"
#include "StreamingSettings.h"

#include <QTimer>
#include <QWidget>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

// The ONVIF client stays inside the player: its users need not see it.
class CameraCommands;
class OnvifClient;
struct LinkedCamera;

// The console's player for real cameras: it finds a camera over ONVIF (or
// by an address template), shows its live RTSP picture scaled into the
// player's place with a status line, and steers it through the camera's PTZ
// service. The window never waits on the network once AddCamera has
// returned: the stream opens in the background, and the camera's commands
// go out on a thread of their own.
class StreamingPlayer : public QWidget, public PlayerControl {
    Q_OBJECT
public:
    explicit StreamingPlayer(StreamingSettings settings, QWidget* parent = nullptr);
    ~StreamingPlayer() override;

    Variant invoke(DispId id, InvokeKind kind, VariantList& args) override;
    // The sink runs from the event loop, after the call that caused it.
    void setMessageSink(MessageSink sink) override { sink_ = std::move(sink); }

    // What the status line says: camera, profile, size, frame rate, state.
    QString statusLine() const;
    // A copy of the picture on show; null when none.
    QImage picture() const;
    // Pictures shown since the camera was added.
    std::uint64_t picturesShown() const { return picturesShown_; }

    QSize sizeHint() const override { return {352, 288}; }

signals:
    void pictureShown();
    void statusChanged();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Variant apply(DispId id, VariantList& args);
    void addCamera(VariantList& args);
    void removeCamera();
    void openStream();
    void streamLost(std::uint64_t stream, const QString& why);
    void showNewest(std::uint64_t stream);
    void updatePassing();
    void setNote(const QString& note);
    void traceStream(const std::string& what, const std::string& outcome);
    void changed();
    QRect statusArea() const;
    QRect pictureArea() const;

    // The camera's commands: each needs a camera that ONVIF steers.
    void steer(const char* what, std::function<void(OnvifClient&)> command);
    void step(double pan, double tilt, double zoom);
    void setCompression(std::int16_t level);
    void patrol();
    double speedFraction() const;

    StreamingSettings settings_;
    MessageSink sink_;

    std::unique_ptr<LinkedCamera> camera_;
    std::string account_;
    std::string password_;
    std::unique_ptr<CameraCommands> commands_;
    std::unique_ptr<StreamSession> stream_;
    std::uint64_t streamNumber_ = 0; // tells a stale session's news from the current one's

    bool playing_ = false;
    bool decoding_ = true;
    PictureValues picture_;
    std::optional<std::int16_t> compressionSent_;
    std::int16_t speed_ = 0;
    bool touring_ = false;

    // The newest frame from the pipeline, and whether the window has been
    // asked to show it: when drawing falls behind, frames are replaced, never queued.
    mutable std::mutex newestGuard_;
    VideoFrame newest_;
    bool showPending_ = false;

    VideoFrame shown_;
    std::uint64_t picturesShown_ = 0;
    FrameRate frameRate_;
    QString lostWhy_;
    std::chrono::steady_clock::time_point retryAt_;
    RetryDelay retryDelay_;
    QTimer retry_;
    QTimer countdown_;
    QString note_;
    QString statusShown_; // the status line as last drawn
};

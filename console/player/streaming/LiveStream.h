#pragma once
#include "ClockTimer.h"
#include "FrameRate.h"
#include "PlayerStatus.h"
#include "RetryDelay.h"
#include "StreamSession.h"
#include "WindowNews.h"

#include <QObject>
#include <QSize>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

// A camera's stream from its opening to its closing, on the window's thread:
// opens its session, takes the newest frame from the pipeline, notices a
// stream that is lost (the session failed) or stalled (no picture for the
// stall time while pictures pass) and opens it again after a growing delay.
// Pictures pass while the player plays and decodes; the balance and the
// place's size go to every session it opens. Its times (the stall, the
// delay before a try, the frame rate) run by `clock`, which outlives it.
class LiveStream : public QObject {
    Q_OBJECT
public:
    // Told of each change worth a trace entry: what, and its outcome.
    using Told = std::function<void(const std::string& what, const std::string& outcome)>;

    // `sessions` null: those of the stream module. The camera's RTSP server
    // must answer each request within `answerWithin`.
    LiveStream(StreamSessions* sessions, std::chrono::seconds stallAfter, std::chrono::seconds answerWithin,
               SteadyClock& clock, Told told);
    ~LiveStream() override;

    // Opens the stream; throws Failure when no session can be made (the
    // module or a plugin missing), and is then closed.
    void open(const std::string& uri, const std::string& account, const std::string& password);
    void close();

    void setPassing(bool passing);
    void setBalance(const Balance& balance);
    void setPlace(QSize place);
    // How far back a clip starts, for every session opened.
    void keepCoded(std::chrono::seconds span);

    // The newest picture at the stream's own size; empty without one.
    VideoFrame fullPicture() const;
    // A clip of the coded pictures kept and coming, to `file` (Matroska);
    // throws Failure without a session or when it cannot be started. A clip
    // ends with stopClip() or with its session (a lost stream, a close).
    void startClip(const std::string& file);
    void stopClip();
    bool recording() const;

    PlayerStatus::Stream state() const { return state_; }
    const std::string& lostWhy() const { return lostWhy_; }
    long long retryInSeconds() const;
    // The picture on show, as the pipeline scaled it; the last one stays
    // until a newer one comes.
    const VideoFrame& shown() const { return shown_; }
    int framesPerSecond() const { return frameRate_.perSecond(clock_.now()); }
    // Pictures shown since the stream was opened.
    std::uint64_t picturesShown() const { return picturesShown_; }

signals:
    void pictureShown();
    void changed();

private:
    void openSession();
    void closeSession();
    void lose(const std::string& why);
    void showNewest();
    void watchForStall();

    StreamSessions* sessions_;
    const std::chrono::seconds stallAfter_;
    const std::chrono::seconds answerWithin_;
    SteadyClock& clock_;
    Told told_;
    std::string uri_;
    std::string account_;
    std::string password_;

    bool passing_ = false;
    Balance balance_;
    QSize place_;
    std::chrono::seconds keepCoded_{10};

    std::unique_ptr<StreamSession> session_;
    // The session's news: closed with it, so nothing of a closed session
    // reaches the window.
    WindowNews sessionNews_;
    PlayerStatus::Stream state_ = PlayerStatus::Stream::Closed;

    // The newest frame from the pipeline, and whether the window has been
    // asked to show it: when drawing falls behind, frames are replaced,
    // never queued.
    std::mutex newestGuard_;
    VideoFrame newest_;
    bool showPending_ = false;

    VideoFrame shown_;
    std::uint64_t picturesShown_ = 0;
    bool liveSinceOpened_ = false;
    FrameRate frameRate_;
    SteadyClock::time_point lastProgress_; // the last picture, or when pictures started to pass

    std::string lostWhy_;
    SteadyClock::time_point retryAt_;
    RetryDelay retryDelay_;
    ClockTimer retry_;
    ClockTimer stall_;
};

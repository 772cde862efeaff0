#pragma once
#include "TalkSession.h"
#include "WindowNews.h"

#include <QObject>

#include <functional>
#include <memory>
#include <string>

// Talk to the camera the player shows, on the window's thread: Talk(true)
// opens the back channel of its stream (a TalkSession of the stream module)
// and sends the tone or the microphone, Talk(false) ends it. Each start,
// stop, note and failure is told; a talk that ends by itself (no back
// channel, a failure) is released, as the player reports with "W0083".
class CameraTalk : public QObject {
    Q_OBJECT
public:
    // Told of each change worth a trace entry: what, and its outcome.
    using Told = std::function<void(const std::string& what, const std::string& outcome)>;

    // `sessions` null: those of the stream module.
    CameraTalk(TalkSessions* sessions, TalkSource source, Told told);
    ~CameraTalk() override;

    // The camera's stream, talked to from now on; empty: no camera.
    void setCamera(const std::string& uri, const std::string& account, const std::string& password);
    // Throws Failure when no session can be made (the module or a plugin missing).
    void start();
    void stop();
    // Sound goes to the camera.
    bool talking() const { return talking_; }
    // Under way: opening or talking.
    bool on() const { return session_ != nullptr; }

signals:
    void changed();
    // The talk ended by itself, or could not start: why. Raised from the event loop.
    void released(const std::string& why);
    // Something the tester should know while talking (no capture device).
    void noted(const std::string& note);

private:
    void end(const std::string& why);

    TalkSessions* sessions_;
    const TalkSource source_;
    Told told_;
    std::string uri_;
    std::string account_;
    std::string password_;
    std::unique_ptr<TalkSession> session_;
    // The session's news: closed with it, so nothing of an ended session
    // reaches the window.
    WindowNews sessionNews_;
    bool talking_ = false;
};

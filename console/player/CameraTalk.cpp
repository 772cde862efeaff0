/*
 * Runs one talk session at a time and carries its reports to the window's thread. Each session
 * gets a fresh QObject, sessionNews_, through which its callbacks are queued; a report whose
 * object is no longer current is dropped. A talk finishes through stop(), on request, or through
 * end(), when the session itself reports it.
 */
#include "CameraTalk.h"

CameraTalk::CameraTalk(TalkSessions* sessions, TalkSource source, Told told)
    : sessions_(sessions), source_(source), told_(std::move(told))
{
}

CameraTalk::~CameraTalk() { stop(); }

void CameraTalk::setCamera(const std::string& uri, const std::string& account, const std::string& password)
{
    stop();
    uri_ = uri;
    account_ = account;
    password_ = password;
}

void CameraTalk::start()
{
    if (session_)
        return;
    sessionNews_ = std::make_unique<QObject>();
    QObject* news = sessionNews_.get();
    // Runs on the window's thread, while this session's news is current.
    const auto deliver = [this, news](std::function<void()> change) {
        QMetaObject::invokeMethod(
            news,
            [this, news, change = std::move(change)] {
                // After end() the old object lives on until deleteLater() takes effect, so reports
                // queued behind the ending can still arrive here.
                if (sessionNews_.get() == news)
                    change();
            },
            Qt::QueuedConnection);
    };
    TalkSession::Listener listener;
    listener.talking = [this, deliver](const std::string& encoding) {
        deliver([this, encoding] {
            talking_ = true;
            told_("talk started", "sending " + encoding);
            emit changed();
        });
    };
    listener.noted = [this, deliver](const std::string& note) {
        deliver([this, note] {
            told_("talk note", note);
            emit noted(note);
        });
    };
    listener.ended = [this, deliver](const std::string& why) { deliver([this, why] { end(why); }); };
    TalkSessions& sessions = sessions_ ? *sessions_ : TalkSessions::module();
    try {
        session_ = sessions.open(uri_, account_, password_, source_, std::move(listener));
    } catch (...) {
        // session_ is still null at this point, so a later start() can try again.
        sessionNews_.reset();
        throw;
    }
    told_("talk opened", "asking for the back channel");
}

void CameraTalk::stop()
{
    if (!session_)
        return;
    // The session's threads have ended once it is gone; then its news.
    session_.reset();
    sessionNews_.reset();
    told_("talk stopped", "ok");
    // A session stopped before it got to talking has no change to signal.
    if (talking_) {
        talking_ = false;
        emit changed();
    }
}

void CameraTalk::end(const std::string& why)
{
    // Session and news are cleared before the signals below, so a slot that calls start() is not
    // turned away by the old session.
    session_.reset();
    // This runs from the session's news: it goes once the call has returned.
    sessionNews_.release()->deleteLater();
    told_("talk ended", why);
    const bool wasTalking = talking_;
    talking_ = false;
    if (wasTalking)
        emit changed();
    emit released(why);
}

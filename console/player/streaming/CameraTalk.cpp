/*
 * Holds at most one talk session, to the stream set last. The session's listener callbacks only
 * pass work to sessionNews_, and the state and signals change when that work is delivered. A talk
 * finishes through stop() at the caller's wish or through end() when the session reports it; both
 * drop the session before closing its news.
 */
#include "CameraTalk.h"

CameraTalk::CameraTalk(TalkSessions* sessions, TalkSource source, Told told)
    : sessions_(sessions), source_(source), told_(std::move(told))
{
}

CameraTalk::~CameraTalk() { stop(); }

void CameraTalk::setCamera(const std::string& uri, const std::string& account, const std::string& password)
{
    // A talk under way belongs to the old stream; the new address and login are read at the next
    // start().
    stop();
    uri_ = uri;
    account_ = account;
    password_ = password;
}

void CameraTalk::start()
{
    if (session_)
        return;
    const Worker::ToWindow deliver = sessionNews_.open();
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
        // With session_ still null, stop() would return early and leave this news open.
        sessionNews_.close();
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
    sessionNews_.close();
    told_("talk stopped", "ok");
    // A talk stopped while still opening never set talking_, so it raises no changed().
    if (talking_) {
        talking_ = false;
        emit changed();
    }
}

void CameraTalk::end(const std::string& why)
{
    session_.reset();
    sessionNews_.close();
    told_("talk ended", why);
    const bool wasTalking = talking_;
    talking_ = false;
    if (wasTalking)
        emit changed();
    // Raised last, with the session already gone, so a slot may call start() again.
    emit released(why);
}

/*
 * Keeps one camera's stream running by replacing its session whenever that fails or goes quiet. A
 * session's listener posts its news to the window's thread, where showNewest() takes pictures and
 * lose() drops the session and plans the next openSession(). Of the members, the listener's own
 * thread touches only newest_ and showPending_, both under newestGuard_; the rest belongs to the
 * window's thread. The address and account are kept until close(), because each new try needs
 * them.
 */
#include "LiveStream.h"

#include "Failure.h"

namespace {

std::string seconds(std::chrono::seconds value) { return std::to_string(value.count()) + " s"; }

} // namespace

LiveStream::LiveStream(StreamSessions* sessions, std::chrono::seconds stallAfter, std::chrono::seconds answerWithin,
                       SteadyClock& clock, Told told)
    : sessions_(sessions), stallAfter_(stallAfter), answerWithin_(answerWithin), clock_(clock), told_(std::move(told)),
      retry_(clock,
             [this] {
                 // A try that throws counts as another loss, so lose() plans the one after it with
                 // a longer delay.
                 try {
                     openSession();
                 } catch (const std::exception& failure) {
                     lose(failure.what());
                 }
             }),
      stall_(clock, [this] { watchForStall(); })
{
}

LiveStream::~LiveStream() { close(); }

void LiveStream::open(const std::string& uri, const std::string& account, const std::string& password)
{
    // Must come before the assignments, since close() clears the address and account.
    close();
    uri_ = uri;
    account_ = account;
    password_ = password;
    try {
        openSession();
    } catch (...) {
        // A first opening that fails is the caller's to handle: closing leaves no retry behind.
        close();
        throw;
    }
}

void LiveStream::close()
{
    closeSession();
    // A retry still pending would open a session with the address cleared below.
    retry_.stop();
    retryDelay_.reset();
    uri_.clear();
    account_.clear();
    password_.clear();
    lostWhy_.clear();
    state_ = PlayerStatus::Stream::Closed;
    shown_ = {};
    picturesShown_ = 0;
    frameRate_.reset();
}

void LiveStream::openSession()
{
    closeSession();
    const Worker::ToWindow toWindow = sessionNews_.open();
    StreamSession::Listener listener;
    listener.connected = [this, toWindow] {
        toWindow([this] {
            state_ = PlayerStatus::Stream::Open;
            emit changed();
        });
    };
    // Asks the window once for however many frames arrive before it gets round to drawing: of
    // three frames in that time, one call is posted and the third frame is shown.
    listener.frame = [this, toWindow](VideoFrame frame) {
        {
            const std::lock_guard lock(newestGuard_);
            newest_ = std::move(frame);
            if (showPending_)
                return;
            showPending_ = true;
        }
        toWindow([this] { showNewest(); });
    };
    listener.lost = [this, toWindow](const std::string& why) { toWindow([this, why] { lose(why); }); };
    told_("stream opened", "connecting");
    StreamSessions& sessions = sessions_ ? *sessions_ : StreamSessions::module();
    session_ = sessions.open(uri_, account_, password_, answerWithin_, std::move(listener));
    // A new session knows nothing of earlier settings, so the kept ones are handed over each time,
    // including those set while no session was there.
    session_->setBalance(balance_);
    session_->setPlace(place_.width(), place_.height());
    session_->keepCoded(keepCoded_);
    session_->setPassing(passing_);
    state_ = PlayerStatus::Stream::Connecting;
    liveSinceOpened_ = false;
    // The stall time also covers connecting: while pictures should pass, a session that never
    // shows one is lost after stallAfter_.
    lastProgress_ = clock_.now();
    watchForStall();
    emit changed();
}

void LiveStream::closeSession()
{
    // The session's threads have ended once it is gone; then its news.
    session_.reset();
    sessionNews_.close();
    stall_.stop();
    // A showNewest() still under way is dropped with the news. If showPending_ stayed true, the
    // next session's frames would never ask the window to draw. The picture in shown_ stays on
    // view.
    const std::lock_guard lock(newestGuard_);
    newest_ = {};
    showPending_ = false;
}

void LiveStream::lose(const std::string& why)
{
    closeSession();
    lostWhy_ = why;
    state_ = PlayerStatus::Stream::Lost;
    frameRate_.reset(); // a lost stream shows no pictures
    // Losses in a row wait 1, 2, 4, 8, 16 and then 30 s, until a picture is shown or the stream is
    // closed.
    const std::chrono::seconds delay = retryDelay_.next();
    told_("stream lost", why + "; trying again in " + seconds(delay));
    retryAt_ = clock_.now() + delay;
    retry_.start(delay);
    emit changed();
}

void LiveStream::showNewest()
{
    {
        // The flag falls under the same lock that takes the frame, so a frame arriving just
        // afterwards posts a new call and is not left lying.
        const std::lock_guard lock(newestGuard_);
        showPending_ = false;
        shown_ = std::move(newest_);
        newest_ = {};
    }
    const SteadyClock::time_point now = clock_.now();
    ++picturesShown_;
    frameRate_.count(now);
    lastProgress_ = now;
    // Runs for the first picture of each session. The delays start over here and not on
    // connecting, so a camera that accepts connections but sends no pictures is still tried less
    // and less often.
    if (!liveSinceOpened_) {
        liveSinceOpened_ = true;
        // A stream that shows pictures again starts its delays over.
        retryDelay_.reset();
        lostWhy_.clear();
        state_ = PlayerStatus::Stream::Open;
        told_("stream live", std::to_string(shown_.streamWidth) + "x" + std::to_string(shown_.streamHeight));
        emit changed();
    }
    emit pictureShown();
}

void LiveStream::setPassing(bool passing)
{
    // Only the change from off to on restarts the count; repeating true must not put off a stall
    // that is due.
    if (passing && !passing_)
        lastProgress_ = clock_.now(); // the time held back is no stall
    passing_ = passing;
    if (session_)
        session_->setPassing(passing);
    watchForStall();
}

void LiveStream::setBalance(const Balance& balance)
{
    // Kept even without a session, for openSession() to pass on; the place and the clip's span
    // work the same way.
    balance_ = balance;
    if (session_)
        session_->setBalance(balance);
}

void LiveStream::setPlace(QSize place)
{
    place_ = place;
    if (session_)
        session_->setPlace(place.width(), place.height());
}

void LiveStream::keepCoded(std::chrono::seconds span)
{
    keepCoded_ = span;
    if (session_)
        session_->keepCoded(span);
}

VideoFrame LiveStream::fullPicture() const
{
    return session_ ? session_->fullPicture() : VideoFrame{};
}

void LiveStream::startClip(const std::string& file)
{
    if (!session_)
        throw Failure("No stream to record: the camera sends nothing now");
    session_->startClip(file);
}

void LiveStream::stopClip()
{
    if (session_)
        session_->stopClip();
}

bool LiveStream::recording() const
{
    return session_ && session_->recording();
}

long long LiveStream::retryInSeconds() const
{
    if (state_ != PlayerStatus::Stream::Lost)
        return 0;
    // Rounded up, so 2.3 s left reads 3. A try that is due gives 0 or less, which the status line
    // raises to 1.
    return std::chrono::ceil<std::chrono::seconds>(retryAt_ - clock_.now()).count();
}

// While pictures pass, a session that shows none for the stall time is lost.
void LiveStream::watchForStall()
{
    // With pictures held back their absence means nothing, so no check is planned; setPassing()
    // calls this again when that changes.
    if (!session_ || !passing_) {
        stall_.stop();
        return;
    }
    const auto quiet = clock_.now() - lastProgress_;
    if (quiet >= stallAfter_) {
        lose("no picture for " + seconds(stallAfter_));
        return;
    }
    // Pictures only move lastProgress_ and leave the timer alone. With a stall time of 10 s and
    // the last picture at 7 s, the check at 10 s finds 3 s of quiet and waits 7 more. Rounding up
    // keeps the wait from ending short of the limit.
    stall_.start(std::chrono::ceil<std::chrono::milliseconds>(stallAfter_ - quiet));
}

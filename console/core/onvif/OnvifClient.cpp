/*
 * Turns ONVIF operations into SOAP requests, posts them and reads the answers into values or an
 * OnvifFailure. The public methods build a SoapEnvelope and hand it with a reader to exchange();
 * converse() below it prepares, posts and repeats the request when the camera wants HTTP Digest,
 * SOAP 1.1 or another clock offset. What is learnt on the way is kept in a Session shared by
 * copies, while the Digest challenge and its nonce count have a lock of their own. Calling
 * synchronizeClock() and services() first gives later calls the camera's time and service paths;
 * until then defaults apply.
 */
#include "OnvifClient.h"

#include "EventAnswers.h"
#include "HttpDigest.h"
#include "HttpTransport.h"
#include "OnvifAnswer.h"
#include "PtzSpaces.h"
#include "RandomBytes.h"
#include "SoapEnvelope.h"
#include "TimeText.h"
#include "UsernameToken.h"

#include "NumberText.h"

#include <algorithm>
#include <array>
#include <mutex>
#include <type_traits>

using namespace std::chrono;
using onvif::Answer;
using onvif::appendElement;
using onvif::Service;
using onvif::SoapEnvelope;
using onvif::SoapVersion;
using Cause = OnvifFailure::Cause;

namespace {

// A camera that calls nonce after nonce stale is refused after this many
// challenges in one call.
constexpr int MostChallenges = 4;
// Cameras refuse a token created further than a few seconds from their own
// clock; a Date closer than this to the client's idea of the camera's time
// tells no clock trouble.
constexpr seconds ClockTolerance{5};

// Has no slash at its end, unlike SubscriptionManager below, so the action strings built from it
// add one themselves.
constexpr const char* EventsNamespace = "http://www.onvif.org/ver10/events/wsdl";
constexpr const char* SubscriptionManager = "http://docs.oasis-open.org/wsn/bw-2/SubscriptionManager/";

// Which axes a move names: zoom alone leaves pan and tilt out, so a camera
// without pan or tilt takes it, and the other way round.
struct Axes {
    // At least one of the two is true for finite input, so a vector element is not sent empty.
    bool panTilt;
    bool zoom;
    // (0, 0, 0.3) names zoom alone, (0.1, 0, 0.3) names both, and (0, 0, 0) names pan and tilt, so
    // that a move of nothing still carries a vector. Inside the initialisers `zoom` is the double
    // parameter, not the bool member of the same name.
    Axes(double pan, double tilt, double zoom) : panTilt(pan != 0 || tilt != 0 || zoom == 0), zoom(zoom != 0) {}
};

// The axes come separately from the values, because a value of 0 does not mean that its axis is
// left out: a pan without tilt still sends y="0", and a speed vector must name the axes of its
// translation.
void appendVector(pugi::xml_node parent, const Axes& axes, double pan, double tilt, double zoom,
                  const char* panTiltSpace, const char* zoomSpace)
{
    if (axes.panTilt) {
        pugi::xml_node node = parent.append_child("tt:PanTilt");
        // The text is a temporary that lives to the end of this statement; pugixml copies it into
        // the document.
        node.append_attribute("x") = shortestText(pan).c_str();
        node.append_attribute("y") = shortestText(tilt).c_str();
        node.append_attribute("space") = panTiltSpace;
    }
    if (axes.zoom) {
        pugi::xml_node node = parent.append_child("tt:Zoom");
        node.append_attribute("x") = shortestText(zoom).c_str();
        node.append_attribute("space") = zoomSpace;
    }
}

// The camera's own words may repeat what it was sent.
std::string withoutSecrets(std::string text, const std::vector<std::string>& secrets)
{
    for (const std::string& secret : secrets) {
        // An empty secret, such as the password of a camera without one, would be found at every
        // position and the loop would not end.
        if (secret.empty())
            continue;
        // The search goes on behind the three asterisks just written. Starting at the same place
        // again would loop forever on a secret that itself occurs in "***".
        for (auto at = text.find(secret); at != std::string::npos; at = text.find(secret, at + 3))
            text.replace(at, secret.size(), "***");
    }
    return text;
}

// Why the transport brought no answer, as the cause the client reports.
void checkTransport(const HttpOutcome& outcome, int timeoutSeconds, steady_clock::duration spent)
{
    const auto trouble = troubleOf(outcome, timeoutSeconds, spent);
    if (!trouble)
        return;
    // Broken leaves the switch and is reported as Malformed by the throw below it.
    switch (trouble->kind) {
    case HttpTrouble::Kind::Unreachable: throw OnvifFailure(Cause::Unreachable, trouble->text);
    case HttpTrouble::Kind::TimedOut: throw OnvifFailure(Cause::TimedOut, trouble->text);
    case HttpTrouble::Kind::Cancelled: throw OnvifFailure(Cause::Cancelled, trouble->text);
    case HttpTrouble::Kind::TooLarge: throw OnvifFailure(Cause::TooLarge, trouble->text);
    case HttpTrouble::Kind::Broken: break;
    }
    throw OnvifFailure(Cause::Malformed, trouble->text);
}

// The camera's clock offset from a time it told in whole seconds, between
// sending and receiving: its clock stood on average half a second past, when
// the request was half way.
milliseconds offsetOf(sys_seconds camera, system_clock::time_point sent, system_clock::time_point received)
{
    // Sent at 10.0 s, received at 10.2 s and told 12 s, the offset is 12.5 - 10.1 = +2.4 s. A
    // positive offset means the camera's clock is ahead of ours, so it is added to our time when a
    // token is made.
    return duration_cast<milliseconds>(camera + milliseconds(500) - (sent + (received - sent) / 2));
}

// "+3600 s", "-2 s": the Date tells whole seconds.
std::string signedSeconds(milliseconds offset)
{
    // Rounds to the nearest second, so 2400 ms reads "+2 s" and -400 ms reads "+0 s".
    const long long whole = round<seconds>(offset).count();
    return (whole >= 0 ? "+" : "") + std::to_string(whole) + " s";
}

// The faults cameras answer a refused token with, a token too old among them.
bool refusesToken(const Answer& answer)
{
    for (const char* code : {"NotAuthorized", "FailedAuthentication", "MessageExpired", "InvalidSecurity",
                             "InvalidSecurityToken"})
        if (answer.faultCoded(code))
            return true;
    return false;
}

// Causes that say nothing about whether the camera knows the operation. synchronizeClock() passes
// these on and takes other failures as a reason to fall back.
bool transportTrouble(Cause cause)
{
    return cause == Cause::Unreachable || cause == Cause::TimedOut || cause == Cause::Cancelled;
}

} // namespace

// What the client learns of a camera, shared by its copies.
struct OnvifClient::Session {
    // Not recursive: path() and setClock() take it themselves, as do mediaService(), clockOffset()
    // and clockSource() of the client, so none of them may be called while it is held.
    mutable std::mutex guard;
    // Camera time minus our time. It changes together with clockSource through setClock(), so that
    // a reader holding the lock sees a matching pair.
    milliseconds clockOffset{0};
    ClockSource clockSource = ClockSource::None;
    // Starts at 1.2 and is lowered to 1.1 once the camera refuses 1.2; the client does not raise
    // it again, which spares later calls the refused attempt.
    SoapVersion version = SoapVersion::Soap12;
    bool media2 = false;
    // Tells an empty eventsAddress that means "no event service" from one that means "services()
    // has not run yet".
    bool servicesKnown = false;
    std::string eventsAddress; // as the camera reported it
    // By Service: Device, Media, Media2, Ptz, Events.
    std::array<std::string, 5> paths{"/onvif/device_service", "/onvif/media_service", "/onvif/media2_service",
                                     "/onvif/ptz_service", "/onvif/event_service"};

    // Returns a copy made under the lock, since services() may replace the stored path from
    // another thread. The enum value is the index, so the order of Service and of `paths` must
    // stay the same.
    std::string path(Service service) const
    {
        const std::lock_guard lock(guard);
        return paths[static_cast<std::size_t>(service)];
    }
    void setClock(milliseconds offset, ClockSource source)
    {
        const std::lock_guard lock(guard);
        clockOffset = offset;
        clockSource = source;
    }
};

// The HTTP Digest challenge answered and its nonce count, of one thread's
// copies: a camera refuses nonce counts that come out of order, which two
// threads counting on one nonce would send.
struct OnvifClient::Digest {
    std::mutex guard;
    std::optional<onvif::DigestChallenge> challenge;
    // The last count used on the current nonce. prepare() raises it before use, so the first
    // request on a new nonce carries 1.
    std::uint32_t nonceCount = 0;
};

// One HTTP round trip of a call, told to the observer once judged.
struct OnvifClient::Round {
    // Holds the request and answer unmasked; tell() masks the copy that it gives to the observer.
    OnvifExchange record;
    // Begins with the password; prepare() adds the token's nonce and digest and the Digest
    // response and cnonce of this round trip.
    std::vector<std::string> secrets;
    steady_clock::time_point started = steady_clock::now();
};

OnvifClient::OnvifClient(OnvifCamera camera)
    : camera_(std::move(camera)), cancel_(std::make_shared<HttpCancel>()), session_(std::make_shared<Session>()),
      digest_(std::make_shared<Digest>())
{
}

// Makes a client for another thread: it can be cancelled without stopping this one and counts on a
// nonce of its own, but still shares the Session, so clock offset, SOAP version and service paths
// are learnt once for both.
OnvifClient OnvifClient::withOwnCancel() const
{
    OnvifClient copy = *this;
    copy.cancel_ = std::make_shared<HttpCancel>();
    copy.digest_ = std::make_shared<Digest>();
    return copy;
}

// Holds for every call until clearDeadline(), not just the next one. It is looked at before each
// round trip and again when the answer is in, so the repeats of one call share the time that is
// left.
void OnvifClient::setDeadline(steady_clock::time_point deadline)
{
    deadline_ = deadline;
}

void OnvifClient::clearDeadline()
{
    deadline_.reset();
}

// Acts on the handle shared with plain copies of this client; a copy from withOwnCancel() goes on.
// A call it stops fails with Cause::Cancelled.
void OnvifClient::cancel()
{
    cancel_->cancel();
}

void OnvifClient::setObserver(std::function<void(const OnvifExchange&)> observer)
{
    observer_ = std::move(observer);
}

milliseconds OnvifClient::clockOffset() const
{
    const std::lock_guard lock(session_->guard);
    return session_->clockOffset;
}

OnvifClient::ClockSource OnvifClient::clockSource() const
{
    const std::lock_guard lock(session_->guard);
    return session_->clockSource;
}

// Without a deadline the call's own timeout counts, else DefaultTimeout. With one, the default
// plays no part: a call without its own timeout may use all the time left, even when that is
// longer.
int OnvifClient::timeoutSeconds(const std::optional<seconds>& own) const
{
    const long long wanted = (own ? *own : DefaultTimeout).count();
    if (!deadline_)
        return static_cast<int>(wanted);
    const auto left = *deadline_ - steady_clock::now();
    if (left <= steady_clock::duration::zero())
        throw OnvifFailure(Cause::TimedOut, "timed out: the deadline passed before the call");
    // The transport counts whole seconds. Rounding down keeps a silent
    // camera's failure within the deadline; with less than a second left the
    // call still gets one, and an answer after the deadline is refused.
    const long long leftSeconds = duration_cast<seconds>(left).count();
    // With 7.8 s left, an own timeout of 10 s gives 7, one of 5 s gives 5, and none gives 7; with
    // 0.4 s left the result is 1. The upper bound of one day also keeps the value within an int.
    return static_cast<int>(std::clamp<long long>(own ? std::min(leftSeconds, wanted) : leftSeconds, 1, 86400));
}

std::string OnvifClient::failed(const std::string& operation) const
{
    return "ONVIF " + operation + " at " + camera_.host + ":" + std::to_string(camera_.port) + " failed: ";
}

Service OnvifClient::mediaService() const
{
    const std::lock_guard lock(session_->guard);
    return session_->media2 ? Service::Media2 : Service::Media;
}

// The record is filled by position, so this list has to follow the order of OnvifExchange's
// members. The outcome starts as "ok" and is overwritten by tell().
OnvifClient::Round OnvifClient::newRound(const std::string& operation) const
{
    return {{operation, camera_.host, camera_.port, 0, 0, {}, "ok", {}, {}}, {camera_.password}, steady_clock::now()};
}

// Ends a round trip: sets its duration and outcome, and hands the observer, if there is one, a
// masked copy. Only request and answer are masked here; exchange() masks the failure text before
// passing it as the outcome.
void OnvifClient::tell(Round& round, const std::string& outcome) const
{
    round.record.duration = duration_cast<milliseconds>(steady_clock::now() - round.started);
    round.record.outcome = outcome;
    if (!observer_)
        return;
    OnvifExchange told = round.record;
    told.request = withoutSecrets(told.request, round.secrets);
    told.answer = withoutSecrets(told.answer, round.secrets);
    observer_(told);
}

// One round trip's request, and what the client knew of the camera when
// it made it.
struct OnvifClient::Sending {
    HttpRequest http;
    // Version and offset are kept as this request used them. Another thread may change the Session
    // meanwhile, and converse() has to judge the refusal by what was really sent.
    SoapVersion version = SoapVersion::Soap12;
    milliseconds offset{0};
    bool token = false;      // signed with a UsernameToken
    bool authorized = false; // carried a Digest answer
};

// Builds one request from the present state of Session and Digest, and is run anew for every
// repeat, so each carries a fresh token, cnonce and nonce count. The two locks are taken one after
// the other, never together.
OnvifClient::Sending OnvifClient::prepare(const SoapEnvelope& request, const Call& call, Round& round) const
{
    Sending sending;
    // Comes first because it throws once the deadline has passed; a nonce count is then not used
    // up for a request that is never sent.
    const int timeout = timeoutSeconds(call.timeout);
    std::optional<onvif::DigestChallenge> challenge;
    std::uint32_t nonceCount = 0;
    {
        const std::lock_guard lock(session_->guard);
        sending.version = session_->version;
        sending.offset = session_->clockOffset;
    }
    {
        const std::lock_guard lock(digest_->guard);
        challenge = digest_->challenge;
        // Raised and read under one lock, so that two requests cannot carry the same count.
        nonceCount = challenge ? ++digest_->nonceCount : 0;
    }
    // Of an address the camera reported only the path is used. The connection goes to the
    // configured host and port, which still works when the camera names an address that cannot be
    // reached from here.
    const std::string path =
        request.address().empty() ? session_->path(request.service()) : onvif::servicePath(request.address());

    // A camera without an account takes requests without a token.
    std::optional<onvif::UsernameToken> token;
    if (call.credentials && !camera_.account.empty()) {
        // The time of creation is moved to the camera's clock: with an offset of +3600 s a token
        // made at 10:00 our time says 11:00.
        token = onvif::makeUsernameToken(camera_.password, system_clock::now() + sending.offset);
        round.secrets.insert(round.secrets.end(), {token->nonce, token->digest});
    }
    sending.token = token.has_value();
    // The text has to be final here, since the Digest answer below is computed with it.
    const std::string text = request.text(sending.version, camera_.account, token ? &*token : nullptr);
    HttpRequest& http = sending.http;
    http = {camera_.host, camera_.port, path, text, {}, {}, timeout, onvif::MaximumAnswerBytes};
    // SOAP 1.2 carries the action as a parameter of the content type, SOAP 1.1 in a SOAPAction
    // header of its own.
    if (sending.version == SoapVersion::Soap12) {
        http.contentType = "application/soap+xml; charset=utf-8; action=\"" + request.action() + "\"";
    } else {
        http.contentType = "text/xml; charset=utf-8";
        http.headers.emplace_back("SOAPAction", "\"" + request.action() + "\"");
    }
    if (challenge) {
        const std::string cnonce = onvif::randomHex(16);
        const onvif::DigestAnswer digest =
            onvif::answerDigest(*challenge, camera_.account, camera_.password, "POST", path, text, nonceCount, cnonce);
        http.headers.emplace_back("Authorization", digest.field);
        round.secrets.insert(round.secrets.end(), {digest.response, cnonce});
        sending.authorized = true;
    }
    // Only the extra headers are recorded, in front of the body with an empty line between;
    // requestBytes counts the body alone.
    for (const auto& [name, value] : http.headers)
        round.record.request += name + ": " + value + "\n";
    round.record.request += (http.headers.empty() ? "" : "\n") + text;
    round.record.requestBytes = text.size();
    return sending;
}

// Repeats the request until an answer is neither a challenge, a refused SOAP version nor a token
// refused over the clock. At most four challenges, one version change and one clock correction are
// followed, so a call makes no more than seven requests. Each repeated round trip is told here;
// the last one stays in `round` for exchange() to tell, whether it went well or threw.
void OnvifClient::converse(const SoapEnvelope& request, const Call& call, Round& round, std::optional<Answer>& answer)
{
    bool answeredChallenge = false; // a challenge of this call was answered
    int challenges = 0;
    bool versionChanged = false, clockRetried = false;
    for (;;) {
        // Assigned before prepare(), so that a failure in there is reported on this round trip and
        // not on the one already told.
        round = newRound(request.operationName());
        const Sending sending = prepare(request, call, round);

        // The steady clock measures the time spent; the system clock is the one compared with the
        // camera's Date. They are not interchangeable, since the system clock may be set during
        // the call.
        const auto sent = steady_clock::now();
        const auto sentAt = system_clock::now();
        const HttpOutcome outcome = HttpTransport::instance().post(sending.http, cancel_.get());
        const auto receivedAt = system_clock::now();
        round.record.answerBytes = outcome.body.size();
        // A 401 without this header is no challenge: it goes on to the Answer below, where a fault
        // in its body can still be read.
        const std::vector<std::string> challenged =
            outcome.status == 401 ? outcome.headerValues("WWW-Authenticate") : std::vector<std::string>();
        for (const std::string& field : challenged)
            round.record.answer += "WWW-Authenticate: " + field + "\n";
        round.record.answer += (challenged.empty() ? "" : "\n") + outcome.body;
        // Comes after the recording, so that the observer also sees what arrived of a broken
        // answer.
        checkTransport(outcome, sending.http.timeoutSeconds, steady_clock::now() - sent);
        if (deadline_ && steady_clock::now() > *deadline_)
            throw OnvifFailure(Cause::TimedOut, "timed out: the answer came after the deadline");
        // Belongs to this round trip alone and decides about the clock retry. The member
        // dateOffset_ keeps the latest one found, which synchronizeClock() still needs after the
        // call has failed.
        std::optional<milliseconds> dateOffset;
        if (const auto date = outcome.header("Date"))
            if (const auto time = onvif::readHttpDate(*date))
                dateOffset = offsetOf(*time, sentAt, receivedAt);
        if (dateOffset)
            dateOffset_ = dateOffset;

        if (!challenged.empty()) {
            const onvif::DigestChallenge fresh = onvif::chooseDigest(onvif::readChallenges(challenged));
            // A stored challenge from an earlier call may have run out without the camera calling
            // it stale, so its first refusal only brings a new challenge. A refusal after a
            // challenge of this very call was answered means that the login itself is wrong,
            // unless the camera says stale.
            if (sending.authorized && answeredChallenge && !fresh.stale)
                throw OnvifFailure(Cause::NotAuthorised, "not authorised (the camera refused the HTTP Digest login)");
            // The first challenge makes this 1, so four are answered and the fifth ends the call.
            if (++challenges > MostChallenges)
                throw OnvifFailure(Cause::NotAuthorised, "not authorised (the camera challenged "
                                                             + std::to_string(MostChallenges)
                                                             + " HTTP Digest answers in a row)");
            answeredChallenge = true;
            {
                // Challenge and count change together, as a count belongs to one nonce. Later
                // calls then answer at once, without being challenged first.
                const std::lock_guard lock(digest_->guard);
                digest_->challenge = fresh;
                digest_->nonceCount = 0;
            }
            tell(round, "asked again: the camera asks for HTTP Digest (" + fresh.description()
                            + (fresh.stale ? ", a new nonce for a stale one)" : ")"));
            continue;
        }

        // Checked later because a VersionMismatch or a refused token would otherwise throw before
        // it could lead to a repeat.
        answer.emplace(outcome.status, outcome.body, Answer::Check::Later);
        if (sending.version == SoapVersion::Soap12 && !versionChanged
            && (outcome.status == 415 || answer->faultCoded("VersionMismatch"))) {
            // The new version goes into the Session, so later calls and the other copies start
            // with SOAP 1.1.
            versionChanged = true;
            {
                const std::lock_guard lock(session_->guard);
                session_->version = SoapVersion::Soap11;
            }
            tell(round, outcome.status == 415 ? "asked again in SOAP 1.1: the camera refuses SOAP 1.2 (HTTP 415)"
                                              : "asked again in SOAP 1.1: the camera answers SOAP 1.2 with "
                                                "VersionMismatch");
            continue;
        }
        // With an offset of 0 in the token and a Date an hour ahead, the request is repeated once
        // with +3600 s. With a Date 3 s ahead the clock is not to blame, and the refusal is thrown
        // by check() below.
        if (sending.token && !clockRetried && dateOffset && refusesToken(*answer)
            && abs(*dateOffset - sending.offset) > ClockTolerance) {
            clockRetried = true;
            // Replaces an offset read from the camera by synchronizeClock() too, since the token
            // made with it was refused.
            session_->setClock(*dateOffset, ClockSource::HttpDate);
            tell(round, "asked again with the clock offset of the camera's HTTP Date (" + signedSeconds(*dateOffset)
                            + "): the token was refused, made " + signedSeconds(*dateOffset - sending.offset)
                            + " off");
            continue;
        }
        // Throws for a fault or HTTP error that no repeat could mend, a refused token among them.
        answer->check();
        return;
    }
}

// Runs a call, lets `read` judge the answer and tells the last round trip. The return type is
// deduced from `read`, so the definition has to stand before its callers in this file.
template <typename Read>
auto OnvifClient::exchange(const SoapEnvelope& request, Read read, const Call& call)
{
    Round round = newRound(request.operationName());
    try {
        std::optional<Answer> answer;
        converse(request, call, round, answer);
        if constexpr (std::is_void_v<std::invoke_result_t<Read, const Answer&>>) {
            // The reader runs before "ok" is told: an answer that arrived but lacks what is needed
            // is told as a failure.
            read(*answer);
            tell(round, "ok");
        } else {
            auto result = read(*answer);
            tell(round, "ok");
            return result;
        }
    } catch (const OnvifFailure& failure) {
        // Below this point failures carry the cause alone. Here the text is masked, then put
        // behind the operation and the camera's address; the bare detail travels along for callers
        // that word their own message, as synchronizeClock() does.
        const std::string detail = withoutSecrets(failure.what(), round.secrets);
        const std::string text = failed(round.record.operation) + detail;
        tell(round, text);
        throw OnvifFailure(failure.cause(), text, round.record.operation, detail);
    }
}

// For operations whose answer holds nothing to read: the element named after the operation with
// "Response" must still be there, or the call fails as Malformed.
void OnvifClient::command(const SoapEnvelope& request)
{
    exchange(request, [response = request.operationName() + "Response"](const Answer& answer) {
        answer.response(response);
    });
}

// Reads the camera's clock and stores the offset for later tokens. When the camera answers but its
// time cannot be had, the offset falls back to the HTTP Date of that answer, or to 0; when it
// cannot be reached, the failure is thrown and the stored clock stays as it was.
void OnvifClient::synchronizeClock()
{
    SoapEnvelope request(Service::Device, "GetSystemDateAndTime");
    // Forgets the Date of earlier calls, so the fallback below can only use one that came with
    // this request.
    dateOffset_.reset();
    std::string why;
    try {
        const auto sent = system_clock::now();
        // Sent without a token, since a token would need the very offset that is being asked for.
        const sys_seconds camera = exchange(request, onvif::readSystemDateAndTime, Call{false, {}});
        session_->setClock(offsetOf(camera, sent, system_clock::now()), ClockSource::Camera);
        return;
    } catch (const OnvifFailure& failure) {
        if (transportTrouble(failure.cause()))
            throw;
        why = failure.detail();
    }
    // The camera does add: its tokens are made on the clock its HTTP Date
    // tells, or on ours.
    session_->setClock(dateOffset_.value_or(milliseconds(0)), dateOffset_ ? ClockSource::HttpDate : ClockSource::None);
    // No request belongs to this record: it only tells the observer which fallback was chosen and
    // why.
    Round note = newRound(request.operationName());
    tell(note, "the camera's clock is not read (" + why + "): "
                   + (dateOffset_ ? "its offset is taken from its HTTP Date, " + signedSeconds(*dateOffset_)
                                  : std::string("its offset is taken as 0 (no HTTP Date)")));
}

// Asks for the services' addresses and makes later calls use them. A fault or an HTTP error is
// taken as a camera that lacks GetServices, and GetCapabilities is tried; other failures, such as
// a timeout or a refused login, are thrown.
OnvifServices OnvifClient::services()
{
    OnvifServices found;
    try {
        SoapEnvelope request(Service::Device, "GetServices");
        appendElement(request.operation(), "tds:IncludeCapability", "false");
        found = exchange(request, onvif::readServices);
    } catch (const OnvifFailure& failure) {
        if (failure.cause() != Cause::Fault && failure.cause() != Cause::HttpStatus)
            throw;
        SoapEnvelope request(Service::Device, "GetCapabilities");
        appendElement(request.operation(), "tds:Category", "All");
        found = exchange(request, onvif::readCapabilities);
    }
    const std::lock_guard lock(session_->guard);
    // Pointers into `found`, to avoid copies; they are used up before it is returned.
    const std::pair<Service, const std::string*> addresses[] = {{Service::Device, &found.device},
                                                                {Service::Media, &found.media},
                                                                {Service::Media2, &found.media2},
                                                                {Service::Ptz, &found.ptz},
                                                                {Service::Events, &found.events}};
    // A service without an address keeps the path it had, at first the usual one.
    for (const auto& [service, address] : addresses)
        if (!address->empty())
            session_->paths[static_cast<std::size_t>(service)] = onvif::servicePath(*address);
    // The first media service is preferred: the second is used only when the camera names no
    // address for the first, even if it offers both.
    session_->media2 = found.media.empty();
    session_->eventsAddress = found.events;
    session_->servicesKnown = true;
    return found;
}

std::vector<OnvifProfile> OnvifClient::profiles()
{
    // Asked once and kept, so that request and Type element fit together even if services() on
    // another copy changes the choice in between.
    const Service media = mediaService();
    SoapEnvelope request(media, "GetProfiles");
    // Without a Type the second media service leaves the configurations out of the profiles, and
    // supportsRelativeMove() needs the PTZ part.
    if (media == Service::Media2)
        appendElement(request.operation(), "tr2:Type", "All");
    return exchange(request, onvif::readProfiles);
}

std::string OnvifClient::streamUri(const std::string& profileToken)
{
    SoapEnvelope request(mediaService(), "GetStreamUri");
    // Goes by the service the request was made for rather than asking mediaService() again, whose
    // answer may have changed.
    if (request.service() == Service::Media2) {
        appendElement(request.operation(), "tr2:Protocol", "RTSP");
        appendElement(request.operation(), "tr2:ProfileToken", profileToken);
    } else {
        pugi::xml_node setup = request.operation().append_child("trt:StreamSetup");
        appendElement(setup, "tt:Stream", "RTP-Unicast");
        appendElement(setup.append_child("tt:Transport"), "tt:Protocol", "RTSP");
        appendElement(request.operation(), "trt:ProfileToken", profileToken);
    }
    return exchange(request, onvif::readStreamUri);
}

OnvifEncoderConfiguration OnvifClient::encoderConfiguration(const std::string& encoderToken)
{
    // The second media service answers with a list, so the reader gets the token to pick the right
    // entry; the first answers with one configuration.
    if (mediaService() == Service::Media2) {
        SoapEnvelope request(Service::Media2, "GetVideoEncoderConfigurations");
        appendElement(request.operation(), "tr2:ConfigurationToken", encoderToken);
        return exchange(request, [&encoderToken](const Answer& answer) {
            return onvif::readEncoderConfigurations(answer, encoderToken);
        });
    }
    SoapEnvelope request(Service::Media, "GetVideoEncoderConfiguration");
    appendElement(request.operation(), "trt:ConfigurationToken", encoderToken);
    return exchange(request, onvif::readEncoderConfiguration);
}

// Sends configuration.xml back with the new quality. It should come from encoderConfiguration() on
// the same media service, as the request is made for the one in use now.
void OnvifClient::setEncoderQuality(const OnvifEncoderConfiguration& configuration, double quality)
{
    SoapEnvelope request(mediaService(), "SetVideoEncoderConfiguration");
    if (request.service() == Service::Media2) {
        onvif::appendConfiguration(request.operation(), "tr2:Configuration", configuration.xml, quality);
    } else {
        onvif::appendConfiguration(request.operation(), "trt:Configuration", configuration.xml, quality);
        // Required by the first media service; the second has no such element.
        appendElement(request.operation(), "trt:ForcePersistence", "true");
    }
    command(request);
}

// Takes up to two calls: the profile leads to its PTZ node, and the node tells its spaces. A
// profile without PTZ gives false without the second call, an unknown token throws.
bool OnvifClient::supportsRelativeMove(const std::string& profileToken)
{
    const std::vector<OnvifProfile> all = profiles();
    const auto profile = std::find_if(all.begin(), all.end(),
                                      [&](const OnvifProfile& each) { return each.token == profileToken; });
    if (profile == all.end()) {
        std::string known;
        for (const OnvifProfile& each : all)
            known += (known.empty() ? "" : ", ") + each.token;
        // Reads, for example: no such profile "P9" (the camera has P1, P2).
        const std::string detail =
            "no such profile \"" + profileToken + "\" (the camera has " + (known.empty() ? "none" : known) + ")";
        // Thrown outside exchange(), so the prefix is added here; the observer has already been
        // told "ok" for GetProfiles itself.
        throw OnvifFailure(Cause::NoSuchProfile, failed("GetProfiles") + detail, "GetProfiles", detail);
    }
    if (!profile->hasPtz)
        return false;
    SoapEnvelope request(Service::Ptz, "GetNodes");
    return exchange(request, [&node = profile->ptzNodeToken](const Answer& answer) {
        return onvif::readRelativeMoveSupport(answer, node);
    });
}

void OnvifClient::relativeMove(const std::string& profileToken, double pan, double tilt, double zoom, double speed)
{
    SoapEnvelope request(Service::Ptz, "RelativeMove");
    appendElement(request.operation(), "tptz:ProfileToken", profileToken);
    // One choice of axes for both vectors. With pan 0.1 and speed 0.5 the translation is (0.1, 0)
    // and the speed (0.5, 0.5), both without zoom; axes chosen from the speed would name zoom as
    // well.
    const Axes axes(pan, tilt, zoom);
    appendVector(request.operation().append_child("tptz:Translation"), axes, pan, tilt, zoom,
                 onvif::spaces::PanTiltTranslation, onvif::spaces::ZoomTranslation);
    appendVector(request.operation().append_child("tptz:Speed"), axes, speed, speed, speed,
                 onvif::spaces::PanTiltSpeed, onvif::spaces::ZoomSpeed);
    command(request);
}

void OnvifClient::continuousMove(const std::string& profileToken, double pan, double tilt, double zoom,
                                 milliseconds timeout)
{
    SoapEnvelope request(Service::Ptz, "ContinuousMove");
    appendElement(request.operation(), "tptz:ProfileToken", profileToken);
    appendVector(request.operation().append_child("tptz:Velocity"), Axes(pan, tilt, zoom), pan, tilt, zoom,
                 onvif::spaces::PanTiltVelocity, onvif::spaces::ZoomVelocity);
    // The camera ends the move by itself after this time, so it does not run on when no stop()
    // gets through.
    appendElement(request.operation(), "tptz:Timeout", onvif::xmlDuration(timeout));
    command(request);
}

void OnvifClient::stop(const std::string& profileToken)
{
    SoapEnvelope request(Service::Ptz, "Stop");
    appendElement(request.operation(), "tptz:ProfileToken", profileToken);
    // Both axes are named, so one call ends a move of either kind.
    appendElement(request.operation(), "tptz:PanTilt", "true");
    appendElement(request.operation(), "tptz:Zoom", "true");
    command(request);
}

void OnvifClient::gotoHome(const std::string& profileToken)
{
    SoapEnvelope request(Service::Ptz, "GotoHomePosition");
    appendElement(request.operation(), "tptz:ProfileToken", profileToken);
    command(request);
}

OnvifPtzPosition OnvifClient::ptzPosition(const std::string& profileToken)
{
    SoapEnvelope request(Service::Ptz, "GetStatus");
    appendElement(request.operation(), "tptz:ProfileToken", profileToken);
    return exchange(request, onvif::readPtzPosition);
}

std::vector<std::string> OnvifClient::presetTours(const std::string& profileToken)
{
    SoapEnvelope request(Service::Ptz, "GetPresetTours");
    appendElement(request.operation(), "tptz:ProfileToken", profileToken);
    return exchange(request, onvif::readPresetTours);
}

// `tourToken` is one of those presetTours() returns for the same profile.
void OnvifClient::operatePresetTour(const std::string& profileToken, const std::string& tourToken, bool start)
{
    SoapEnvelope request(Service::Ptz, "OperatePresetTour");
    appendElement(request.operation(), "tptz:ProfileToken", profileToken);
    appendElement(request.operation(), "tptz:PresetTourToken", tourToken);
    appendElement(request.operation(), "tptz:Operation", start ? "Start" : "Stop");
    command(request);
}

// Opens a subscription at the camera's event service. It fails without a request when services()
// found no such service; if services() has not run, the usual event path is tried.
OnvifSubscription OnvifClient::createPullPointSubscription(seconds initialTermination)
{
    const std::string operation = "CreatePullPointSubscription";
    std::string address;
    {
        // The block ends before session_->path() is called further down, which takes the same
        // lock. Throwing inside it is possible because failed() reads only the camera's own
        // fields.
        const std::lock_guard lock(session_->guard);
        if (session_->servicesKnown && session_->eventsAddress.empty()) {
            const std::string detail = "the camera offers no event service";
            throw OnvifFailure(Cause::NoService, failed(operation) + detail, operation, detail);
        }
        address = session_->eventsAddress;
    }
    // Before services() the usual path, at the camera's own address.
    if (address.empty())
        address = "http://" + (camera_.host.find(':') != std::string::npos ? "[" + camera_.host + "]" : camera_.host)
            + ":" + std::to_string(camera_.port) + session_->path(Service::Events);
    // Event operations give their action in full, as it does not follow from the element name
    // alone.
    SoapEnvelope request(Service::Events, "tev:" + operation,
                         std::string(EventsNamespace) + "/EventPortType/" + operation + "Request");
    appendElement(request.operation(), "tev:InitialTerminationTime", onvif::xmlDuration(initialTermination));
    // The full address goes into the envelope, while prepare() takes only its path for the HTTP
    // request.
    request.addressTo(address);
    return exchange(request, onvif::readSubscription);
}

OnvifPull OnvifClient::pullMessages(const OnvifSubscription& subscription, seconds timeout, int messageLimit)
{
    SoapEnvelope request(Service::Events, "tev:PullMessages",
                         std::string(EventsNamespace) + "/PullPointSubscription/PullMessagesRequest");
    appendElement(request.operation(), "tev:Timeout", onvif::xmlDuration(timeout));
    appendElement(request.operation(), "tev:MessageLimit", std::to_string(messageLimit));
    // The reference parameters have to go back with every request on the subscription; a camera
    // may use one address for all and tell them apart by these.
    request.addressTo(subscription.address, subscription.referenceParameters);
    // The camera may hold the request for the whole `timeout` when there are no events, so the
    // transport waits PullMargin longer. A deadline still cuts this short.
    return exchange(request, onvif::readPull, Call{true, timeout + PullMargin});
}

OnvifTermination OnvifClient::renew(const OnvifSubscription& subscription, seconds termination)
{
    SoapEnvelope request(Service::Events, "wsnt:Renew", std::string(SubscriptionManager) + "RenewRequest");
    // A duration and not a point in time, so the camera counts it on its own clock and our offset
    // does not matter.
    appendElement(request.operation(), "wsnt:TerminationTime", onvif::xmlDuration(termination));
    request.addressTo(subscription.address, subscription.referenceParameters);
    return exchange(request, onvif::readRenewal);
}

void OnvifClient::unsubscribe(const OnvifSubscription& subscription)
{
    SoapEnvelope request(Service::Events, "wsnt:Unsubscribe", std::string(SubscriptionManager) + "UnsubscribeRequest");
    request.addressTo(subscription.address, subscription.referenceParameters);
    command(request);
}

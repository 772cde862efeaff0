/*
 * Routes one camera's HTTP requests: snapshots, the motion and fault triggers, and SOAP calls to
 * the services. answerSoap reads the envelope, settles the SOAP version, checks the login, then
 * lets the service fill the response; refusals travel as exceptions to the catch blocks at its
 * end, which build the answer. The other requests go through digestRefusal instead. Settings can
 * make it refuse logins, cut SOAP bodies short or leave chosen operations unanswered.
 */
#include "OnvifEndpoint.h"

#include "AsciiCase.h"
#include "Camera.h"
#include "FaultController.h"
#include "QueryValues.h"
#include "SoapFault.h"
#include "SoapRequest.h"
#include "SoapResponse.h"


namespace {

// An Authorization header of the Basic scheme (the scheme's name is
// case-insensitive): the password in the clear.
bool isBasic(const std::string& authorization)
{
    // At least one character must follow the scheme: Basic with its space is 6 long and does not
    // count.
    return authorization.size() > 6 && ascii::sameIgnoringCase(std::string_view(authorization).substr(0, 6), "basic ");
}

// What a client may ask before it has signed in, as cameras allow.
bool openBeforeLogin(const std::string& operation, ClockRule clock)
{
    // A username token carries a timestamp, so clients usually ask for the camera's time first;
    // the Login rule closes that way.
    if (operation == "GetSystemDateAndTime")
        return clock != ClockRule::Login;
    return operation == "GetServices" || operation == "GetCapabilities" || operation == "GetServiceCapabilities"
        || operation == "GetWsdlUrl" || operation == "GetEndpointReference";
}

// The version of a request that cannot be read, by its media type.
SoapVersion versionOfMediaType(const std::string& contentType)
{
    // Matches the start, so text/xml; charset=utf-8 is SOAP 1.1; every other type, or none, counts
    // as 1.2.
    return ascii::lowered(contentType).rfind("text/xml", 0) == 0 ? SoapVersion::Soap11 : SoapVersion::Soap12;
}

// Thrown where a request needs the HTTP Digest login it lacks.
struct DigestWanted {
    // True when the nonce of the login had expired: the challenge then says so, and the client can
    // retry without asking for a password.
    bool stale;
};

const char* carriedName(bool token, bool digest)
{
    return token && digest ? "both" : token ? "token" : digest ? "digest" : "none";
}

HttpAnswer plain(int status, std::string text)
{
    return {status, "text/plain; charset=utf-8", std::move(text) + "\n", {}};
}

// What camsim's own requests are given: the query, or else a form body.
std::string_view queryOf(const HttpRequest& request)
{
    // The target /x?seconds=5 gives seconds=5. A question mark with nothing after it gives an
    // empty query, and the body is not looked at. The view points into request and must not
    // outlive it.
    const auto query = request.target.find('?');
    return query == std::string::npos ? std::string_view(request.body)
                                      : std::string_view(request.target).substr(query + 1);
}

} // namespace

// The table holds addresses of sibling members, device_ itself among them, so while device_ is
// being built they may be stored but not called through. Under media2Only the media entry has a
// null service; answerSoap refuses calls to that path as well.
OnvifEndpoint::OnvifEndpoint(Camera& camera, const CameraIdentity& identity, int rtspPort,
                             const OnvifSettings& settings, AccountCheck& account, CamsimLog& log,
                             SnapshotSource* snapshots)
    : camera_(camera), identity_(identity), settings_(settings), account_(account), log_(log), snapshots_(snapshots),
      device_(camera, identity_, settings,
              {{"http://www.onvif.org/ver10/device/wsdl", DeviceServicePath, &device_},
               {"http://www.onvif.org/ver10/media/wsdl", MediaServicePath, settings.media2Only ? nullptr : &media_},
               {"http://www.onvif.org/ver20/media/wsdl", Media2ServicePath, &media2_},
               {"http://www.onvif.org/ver20/ptz/wsdl", PtzServicePath, &ptz_},
               {"http://www.onvif.org/ver20/imaging/wsdl", ImagingServicePath, &imaging_},
               {"http://www.onvif.org/ver10/events/wsdl", EventServicePath, &events_}}),
      media_(camera, rtspPort), media2_(camera, rtspPort), ptz_(camera), imaging_(camera),
      events_(camera, settings.clock, log)
{
}

OnvifEndpoint::Service OnvifEndpoint::serviceAt(const std::string& path)
{
    if (path == DeviceServicePath)
        return {"device", &device_};
    if (path == MediaServicePath)
        return {"media", &media_};
    if (path == Media2ServicePath)
        return {"media2", &media2_};
    if (path == PtzServicePath)
        return {"ptz", &ptz_};
    if (path == ImagingServicePath)
        return {"imaging", &imaging_};
    // Subscription addresses have a tail after the prefix, so they are matched by their start; the
    // event service gets the full path in the context.
    if (path == EventServicePath || path.rfind(SubscriptionPathPrefix, 0) == 0)
        return {"events", &events_};
    return {"", nullptr};
}

void OnvifEndpoint::serve(const HttpRequest& request, HttpReply reply)
{
    if (request.path.rfind(SnapshotPathPrefix, 0) == 0)
        return snapshot(request, std::move(reply));
    if (request.path == MotionPath)
        return triggerMotion(request, std::move(reply));
    if (request.path == FaultPath && faults_)
        return startFault(request, std::move(reply));
    const Service service = serviceAt(request.path);
    if (!service.service)
        return reply(plain(404, "Not Found"));
    if (request.method != "POST")
        return reply({405, "text/plain; charset=utf-8", "Method Not Allowed\n", {{"Allow", "POST"}}});
    answerSoap(request, service, std::move(reply));
}

// Returns when the login satisfies the rule and throws DigestWanted for a 401 with challenges. In
// the switch a return skips the token check and a break goes on to it: Digest never reads the
// token, Both needs the digest first and then the token.
void OnvifEndpoint::requireLogin(const pugi::xml_node& header, bool tokenGiven, DigestLogin::Verdict digest)
{
    const bool digestOk = digest == DigestLogin::Verdict::Accepted;
    const bool stale = digest == DigestLogin::Verdict::Stale;
    switch (settings_.login) {
    case LoginRule::Token:
        break;
    case LoginRule::Digest:
        if (!digestOk)
            throw DigestWanted{stale};
        return;
    case LoginRule::Both:
        if (!digestOk)
            throw DigestWanted{stale};
        break;
    case LoginRule::Either:
        if (!tokenGiven && !digestOk)
            throw DigestWanted{stale};
        // A digest that was sent and is wrong fails the request even when a good token came with
        // it.
        if (digest != DigestLogin::Verdict::Absent && !digestOk)
            throw DigestWanted{stale};
        if (!tokenGiven)
            return;
        break;
    }
    account_.token.check(header);
}

HttpAnswer OnvifEndpoint::challenge(bool stale, SoapVersion version) const
{
    HttpAnswer answer{401, SoapResponse::contentType(version), finished(SoapResponse(faults::notAuthorized(), version).text()),
                      {}};
    for (std::string& offer : account_.digest.challenges(stale))
        answer.headers.emplace_back("WWW-Authenticate", std::move(offer));
    return answer;
}

std::string OnvifEndpoint::finished(std::string body) const
{
    // SOAP bodies pass here, faults too: one of 900 bytes leaves with 450.
    if (settings_.malformedSoap)
        body.resize(body.size() / 2); // cut inside an element: no longer well-formed
    return body;
}

void OnvifEndpoint::answerSoap(const HttpRequest& http, const Service& service, HttpReply reply)
{
    // A guess until the envelope has been read, so that a fault about an unreadable request still
    // goes out in a version that fits its media type.
    SoapVersion version = versionOfMediaType(http.contentType);
    CamsimLog::OnvifCall call{camera_.number, service.name, "", "", false, "none", 200, "",
                              http.client, isBasic(http.authorization)};
    HttpAnswer answer;
    // Set once the reply is left to a service or held back for good; the end of the method then
    // does not send one.
    bool deferred = false;
    try {
        SoapRequest request;
        try {
            request = readSoapRequest(http.body);
        } catch (const SoapFault&) {
            // Digest clients send their first request without a body or a
            // login, to be told the challenge: that comes before any reading.
            if (settings_.login != LoginRule::Token) {
                // This check and the one further down never both run for one request: after this
                // one the code always throws.
                const auto digest = account_.digest.check(http.authorization, http.method, http.target);
                if (digest != DigestLogin::Verdict::Accepted)
                    throw DigestWanted{digest == DigestLogin::Verdict::Stale};
            }
            throw;
        }
        version = request.version;
        call.operation = request.operationName;
        if (version == SoapVersion::Soap12 && settings_.soap == SoapRule::Refuse12Http) {
            // Plain text and not a fault, since the refusal is made at the HTTP level. The empty
            // exception only leaves the block; its handler keeps this answer.
            answer = plain(415, "Unsupported Media Type: SOAP 1.1 (text/xml) only");
            throw std::runtime_error("");
        }
        if (version == SoapVersion::Soap12 && settings_.soap == SoapRule::Only11) {
            // Changed before the throw so that the fault itself is written as SOAP 1.1.
            version = SoapVersion::Soap11;
            throw faults::versionMismatch();
        }
        const pugi::xml_node token = child(child(request.header, "Security"), "UsernameToken");
        const DigestLogin::Verdict digest = account_.digest.check(http.authorization, http.method, http.target);
        const bool digestGiven = digest != DigestLogin::Verdict::Absent;
        call.user = token ? text(child(token, "Username")) : DigestLogin::username(http.authorization);
        call.passwordGiven = child(token, "Password") || digestGiven;
        call.passwordText = child(token, "Password")
            && !std::string_view(attribute(child(token, "Password"), "Type").value()).ends_with("#PasswordDigest");
        call.login = carriedName(static_cast<bool>(token), digestGiven);
        if (!openBeforeLogin(request.operationName, settings_.clockRule)) {
            // Refuses right and wrong logins alike, in the form the rule would use: a fault for a
            // token, a 401 challenge for Digest. It is not marked stale, as that would tell the
            // client that only its nonce was old.
            if (refusingLogins()) {
                if (settings_.login == LoginRule::Token || (settings_.login == LoginRule::Either && token))
                    throw faults::notAuthorized();
                throw DigestWanted{false};
            }
            requireLogin(request.header, static_cast<bool>(token), digest);
        }
        if (service.service == &media_ && settings_.media2Only)
            throw faults::actionNotSupported(request.operationName);
        if (settings_.unanswered.count(request.operationName) != 0) {
            // Held until the client gives up: its connection stays open, and
            // nothing is ever sent on it.
            deferred = true;
            // Logged here because the return skips the common end; status 0 stands for no answer
            // sent.
            call.status = 0;
            log_.write(call);
            return;
        }

        SoapResponse response(version);
        const OnvifContext context{
            http.localHost, http.localPort, http.path,
            settings_.reportHost.empty() ? http.localHost : settings_.reportHost, [&, version, reply]() -> LaterAnswer {
                // deferred is captured by reference, so a service may call this only while its
                // answer method runs.
                deferred = true;
                // Version and reply are copied because this may run after answerSoap has returned.
                // It builds a new response, as the local one is gone by then, and needs the
                // endpoint to be still there.
                return [this, version, reply](const BodyWriter& write) {
                    SoapResponse later(version);
                    write(later.body());
                    reply({200, SoapResponse::contentType(version), finished(later.text()), {}});
                };
            },
            http.client};
        if (!service.service->answer(request.operationName, request.operation, response.body(), context))
            throw faults::actionNotSupported(request.operationName);
        // Also built when the service deferred, but then not sent; the log line still says 200.
        answer = {200, SoapResponse::contentType(version), finished(response.text()), {}};
    } catch (const DigestWanted& wanted) {
        answer = challenge(wanted.stale, version);
        call.fault = "ter:NotAuthorized";
    } catch (const SoapFault& fault) {
        answer = {SoapResponse::faultStatus(fault, version), SoapResponse::contentType(version),
                  finished(SoapResponse(fault, version).text()), {}};
        // The last subcode is the innermost and says most; a fault without any is logged by its
        // code.
        call.fault = fault.subcodes.empty() ? fault.code : fault.subcodes.back();
    } catch (const std::runtime_error&) {
        // the 415 set above
    }
    call.status = answer.status;
    log_.write(call);
    if (!deferred)
        reply(std::move(answer));
}

// An empty result means go on; otherwise the caller sends the returned 401 and stops. It serves
// the requests outside SOAP, whatever the login rule, and refusingLogins turns away even a right
// login.
std::optional<HttpAnswer> OnvifEndpoint::digestRefusal(const HttpRequest& request)
{
    const DigestLogin::Verdict digest = account_.digest.check(request.authorization, request.method, request.target);
    if (digest == DigestLogin::Verdict::Accepted && !refusingLogins())
        return std::nullopt;
    HttpAnswer refused = plain(401, "Unauthorized");
    for (std::string& offer : account_.digest.challenges(digest == DigestLogin::Verdict::Stale))
        refused.headers.emplace_back("WWW-Authenticate", std::move(offer));
    return refused;
}

void OnvifEndpoint::snapshot(const HttpRequest& request, HttpReply reply)
{
    const std::string token = request.path.substr(std::string_view(SnapshotPathPrefix).size());
    CamsimLog::Snapshot record{camera_.number, token, request.client, "none", 0, 0, isBasic(request.authorization)};
    // Captures by reference, so it serves only the answers given before this method returns; the
    // callback below has its own copies of record and reply.
    const auto answer = [&](HttpAnswer given) {
        record.status = given.status;
        log_.write(record);
        reply(std::move(given));
    };
    const auto profile = camera_.streams.profileIndex(token);
    if (!profile || !snapshots_)
        return answer(plain(404, "Not Found"));
    if (request.method != "GET")
        return answer({405, "text/plain; charset=utf-8", "Method Not Allowed\n", {{"Allow", "GET"}}});
    // A snapshot is fetched by address, so the token cannot come with it:
    // Digest is the login whatever the rule for SOAP.
    if (!request.authorization.empty())
        record.login = "digest";
    if (auto refused = digestRefusal(request))
        return answer(std::move(*refused));
    snapshots_->take(*profile, [record, reply, &log = log_](std::string jpeg) mutable {
        // An empty picture is how a failed encoding shows: it becomes a 500.
        record.status = jpeg.empty() ? 500 : 200;
        record.bytes = jpeg.size();
        log.write(record);
        reply(jpeg.empty() ? plain(500, "The picture could not be encoded")
                           : HttpAnswer{200, "image/jpeg", std::move(jpeg), {}});
    });
}

void OnvifEndpoint::triggerMotion(const HttpRequest& request, HttpReply reply)
{
    if (request.method != "POST")
        return reply({405, "text/plain; charset=utf-8", "Method Not Allowed\n", {{"Allow", "POST"}}});
    if (auto refused = digestRefusal(request))
        return reply(std::move(*refused));
    const auto seconds = secondsOf(queryOf(request), MotionSeconds);
    if (!seconds)
        return reply(plain(400, "seconds must be a whole number from 1 to 3600"));
    camera_.motion.trigger(SceneMotion::Clock::now(), std::chrono::seconds(*seconds));
    events_.watchMotion();
    reply(plain(200, "motion for " + std::to_string(*seconds) + " s"));
}

bool OnvifEndpoint::refusingLogins() const
{
    // Either the setting or a fault on this camera; asked anew for each request, so logins work
    // again once the fault no longer refuses them.
    return settings_.refuseCredentials || camera_.faults.loginRefused();
}

// faults_ must not be null here, which serve checks before it comes this way.
void OnvifEndpoint::startFault(const HttpRequest& request, HttpReply reply)
{
    if (request.method != "POST")
        return reply({405, "text/plain; charset=utf-8", "Method Not Allowed\n", {{"Allow", "POST"}}});
    if (auto refused = digestRefusal(request))
        return reply(std::move(*refused));
    // A std::invalid_argument from reading or starting the fault becomes a 400 with its text, so
    // the client learns what was wrong.
    try {
        const FaultRequest fault = readFaultQuery(queryOf(request), camera_.index, faults_->cameras());
        faults_->start(fault);
        reply(plain(200, std::string(faultKindName(fault.kind)) + " for " + std::to_string(fault.seconds) + " s"));
    } catch (const std::invalid_argument& error) {
        reply(plain(400, error.what()));
    }
}

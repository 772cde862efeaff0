#include "OnvifClient.h"

#include "HttpTransport.h"
#include "OnvifAnswer.h"
#include "PtzSpaces.h"
#include "SoapEnvelope.h"
#include "UsernameToken.h"
#include "NumberText.h"

#include <algorithm>
#include <type_traits>

using namespace std::chrono;
using onvif::Answer;
using onvif::appendElement;
using onvif::Service;
using onvif::SoapEnvelope;
using Cause = OnvifFailure::Cause;

namespace {

// Which axes a move names: zoom alone leaves pan and tilt out, so a camera
// without pan or tilt takes it, and the other way round.
struct Axes {
    bool panTilt;
    bool zoom;
    Axes(double pan, double tilt, double zoom) : panTilt(pan != 0 || tilt != 0 || zoom == 0), zoom(zoom != 0) {}
};

void appendVector(pugi::xml_node parent, const Axes& axes, double pan, double tilt, double zoom,
                  const char* panTiltSpace, const char* zoomSpace)
{
    if (axes.panTilt) {
        pugi::xml_node node = parent.append_child("tt:PanTilt");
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
        if (secret.empty())
            continue;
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
    switch (trouble->kind) {
    case HttpTrouble::Kind::Unreachable: throw OnvifFailure(Cause::Unreachable, trouble->text);
    case HttpTrouble::Kind::TimedOut: throw OnvifFailure(Cause::TimedOut, trouble->text);
    case HttpTrouble::Kind::Cancelled: throw OnvifFailure(Cause::Cancelled, trouble->text);
    case HttpTrouble::Kind::Broken: break;
    }
    throw OnvifFailure(Cause::Malformed, trouble->text);
}

} // namespace

OnvifClient::OnvifClient(OnvifCamera camera)
    : camera_(std::move(camera)), cancel_(std::make_shared<HttpCancel>())
{
}

void OnvifClient::setDeadline(steady_clock::time_point deadline)
{
    deadline_ = deadline;
}

void OnvifClient::cancel()
{
    cancel_->cancel();
}

void OnvifClient::setObserver(std::function<void(const OnvifExchange&)> observer)
{
    observer_ = std::move(observer);
}

int OnvifClient::timeoutSeconds() const
{
    if (!deadline_)
        return static_cast<int>(DefaultTimeout.count());
    const auto left = *deadline_ - steady_clock::now();
    if (left <= steady_clock::duration::zero())
        throw OnvifFailure(Cause::TimedOut, "timed out: the deadline passed before the call");
    // The transport counts whole seconds. Rounding down keeps a silent
    // camera's failure within the deadline; with less than a second left the
    // call still gets one, and an answer after the deadline is refused.
    return static_cast<int>(std::clamp<long long>(duration_cast<seconds>(left).count(), 1, 86400));
}

std::string OnvifClient::failed(const std::string& operation) const
{
    return "ONVIF " + operation + " at " + camera_.host + ":" + std::to_string(camera_.port) + " failed: ";
}

const std::string& OnvifClient::path(Service service) const
{
    switch (service) {
    case Service::Device: return devicePath_;
    case Service::Media: return mediaPath_;
    case Service::Ptz: break;
    }
    return ptzPath_;
}

template <typename Read>
auto OnvifClient::exchange(SoapEnvelope& request, Read read, bool withCredentials)
{
    const auto started = steady_clock::now();
    OnvifExchange record{request.operationName(), camera_.host, camera_.port, 0, 0, {}, "ok", {}, {}};
    std::vector<std::string> secrets{camera_.password};
    std::string text;
    HttpOutcome outcome;
    const auto tell = [&] {
        record.duration = duration_cast<milliseconds>(steady_clock::now() - started);
        if (!observer_)
            return;
        record.request = withoutSecrets(text, secrets);
        record.answer = withoutSecrets(outcome.body, secrets);
        observer_(record);
    };
    try {
        const int timeout = timeoutSeconds();
        // A camera without an account takes requests without a token.
        if (withCredentials && !camera_.account.empty()) {
            const onvif::UsernameToken token =
                onvif::makeUsernameToken(camera_.password, system_clock::now() + clockOffset_);
            request.addUsernameToken(camera_.account, token);
            secrets.insert(secrets.end(), {token.nonce, token.digest});
        }
        text = request.text();
        record.requestBytes = text.size();
        const auto sent = steady_clock::now();
        outcome = HttpTransport::instance().post(
            {camera_.host, camera_.port, path(request.service()), text,
             "application/soap+xml; charset=utf-8; action=\"" + request.action() + "\"", {}, timeout},
            cancel_.get());
        record.answerBytes = outcome.body.size();
        checkTransport(outcome, timeout, steady_clock::now() - sent);
        if (deadline_ && steady_clock::now() > *deadline_)
            throw OnvifFailure(Cause::TimedOut, "timed out: the answer came after the deadline");
        const Answer answer(outcome.status, outcome.body);
        if constexpr (std::is_void_v<std::invoke_result_t<Read, const Answer&>>) {
            read(answer);
            tell();
        } else {
            auto result = read(answer);
            tell();
            return result;
        }
    } catch (const OnvifFailure& failure) {
        record.outcome = failed(record.operation) + withoutSecrets(failure.what(), secrets);
        tell();
        throw OnvifFailure(failure.cause(), record.outcome);
    }
}

void OnvifClient::command(SoapEnvelope& request)
{
    exchange(request, [response = request.operationName() + "Response"](const Answer& answer) {
        answer.response(response);
    });
}

void OnvifClient::synchronizeClock()
{
    SoapEnvelope request(Service::Device, "GetSystemDateAndTime");
    const auto sent = system_clock::now();
    const sys_seconds camera = exchange(request, onvif::readSystemDateAndTime, false);
    const auto received = system_clock::now();
    // The camera tells whole seconds: its clock stood on average half a second
    // past, when the request was half way.
    clockOffset_ = duration_cast<milliseconds>(camera + milliseconds(500) - (sent + (received - sent) / 2));
}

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
    if (!found.device.empty())
        devicePath_ = onvif::servicePath(found.device);
    mediaPath_ = onvif::servicePath(found.media);
    if (!found.ptz.empty())
        ptzPath_ = onvif::servicePath(found.ptz);
    return found;
}

std::vector<OnvifProfile> OnvifClient::profiles()
{
    SoapEnvelope request(Service::Media, "GetProfiles");
    return exchange(request, onvif::readProfiles);
}

std::string OnvifClient::streamUri(const std::string& profileToken)
{
    SoapEnvelope request(Service::Media, "GetStreamUri");
    pugi::xml_node setup = request.operation().append_child("trt:StreamSetup");
    appendElement(setup, "tt:Stream", "RTP-Unicast");
    appendElement(setup.append_child("tt:Transport"), "tt:Protocol", "RTSP");
    appendElement(request.operation(), "trt:ProfileToken", profileToken);
    return exchange(request, onvif::readStreamUri);
}

OnvifEncoderConfiguration OnvifClient::encoderConfiguration(const std::string& encoderToken)
{
    SoapEnvelope request(Service::Media, "GetVideoEncoderConfiguration");
    appendElement(request.operation(), "trt:ConfigurationToken", encoderToken);
    return exchange(request, onvif::readEncoderConfiguration);
}

void OnvifClient::setEncoderQuality(const OnvifEncoderConfiguration& configuration, double quality)
{
    SoapEnvelope request(Service::Media, "SetVideoEncoderConfiguration");
    onvif::appendConfiguration(request.operation(), configuration.xml, quality);
    appendElement(request.operation(), "trt:ForcePersistence", "true");
    command(request);
}

bool OnvifClient::supportsRelativeMove(const std::string& profileToken)
{
    const std::vector<OnvifProfile> all = profiles();
    const auto profile = std::find_if(all.begin(), all.end(),
                                      [&](const OnvifProfile& each) { return each.token == profileToken; });
    if (profile == all.end()) {
        std::string known;
        for (const OnvifProfile& each : all)
            known += (known.empty() ? "" : ", ") + each.token;
        throw OnvifFailure(Cause::NoSuchProfile, failed("GetProfiles") + "no such profile \"" + profileToken
                                                     + "\" (the camera has " + (known.empty() ? "none" : known) + ")");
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
    appendElement(request.operation(), "tptz:Timeout",
                  "PT" + shortestText(static_cast<double>(timeout.count()) / 1000) + "S");
    command(request);
}

void OnvifClient::stop(const std::string& profileToken)
{
    SoapEnvelope request(Service::Ptz, "Stop");
    appendElement(request.operation(), "tptz:ProfileToken", profileToken);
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

std::vector<std::string> OnvifClient::presetTours(const std::string& profileToken)
{
    SoapEnvelope request(Service::Ptz, "GetPresetTours");
    appendElement(request.operation(), "tptz:ProfileToken", profileToken);
    return exchange(request, onvif::readPresetTours);
}

void OnvifClient::operatePresetTour(const std::string& profileToken, const std::string& tourToken, bool start)
{
    SoapEnvelope request(Service::Ptz, "OperatePresetTour");
    appendElement(request.operation(), "tptz:ProfileToken", profileToken);
    appendElement(request.operation(), "tptz:PresetTourToken", tourToken);
    appendElement(request.operation(), "tptz:Operation", start ? "Start" : "Stop");
    command(request);
}

#include "OnvifAnswer.h"

#include "OnvifFailure.h"
#include "PtzSpaces.h"
#include "SoapEnvelope.h"
#include "XmlNames.h"
#include "XmlText.h"

#include "Utf8.h"
#include "Trimmed.h"

#include <charconv>
#include <cmath>
#include <initializer_list>

namespace onvif {

namespace {

using Cause = OnvifFailure::Cause;

// What a camera wrote goes into failure texts cut to this many bytes, and
// of a fault's nested subcodes the outermost few.
constexpr std::size_t CameraTextBytes = 200;
constexpr std::size_t FaultCodes = 6;

[[noreturn]] void malformed(const std::string& what)
{
    throw OnvifFailure(Cause::Malformed, "malformed answer: " + what);
}

// The element at the end of `path` below `parent`, or none.
pugi::xml_node descendant(pugi::xml_node parent, std::initializer_list<std::string_view> path)
{
    for (const std::string_view name : path)
        parent = child(parent, name);
    return parent;
}

pugi::xml_node required(const pugi::xml_node& parent, std::string_view name)
{
    const pugi::xml_node found = child(parent, name);
    if (!found)
        malformed("no " + std::string(name) + " in " + std::string(localName(parent)));
    return found;
}

// A camera's own words, short enough for a failure text and cut between characters.
std::string cameraText(std::string_view text)
{
    text = trimmed(text, XmlBlanks);
    if (text.size() <= CameraTextBytes)
        return std::string(text);
    return std::string(text.substr(0, utf8::characterStart(text, CameraTextBytes))) + "...";
}

std::string quoted(std::string_view text)
{
    return "\"" + cameraText(text) + "\"";
}

template <typename Number>
Number number(const pugi::xml_node& parent, std::string_view name)
{
    const std::string given = text(required(parent, name));
    Number value{};
    const auto [end, error] = std::from_chars(given.data(), given.data() + given.size(), value);
    if (given.empty() || error != std::errc() || end != given.data() + given.size())
        malformed(std::string(name) + " " + quoted(given) + " is no number");
    if constexpr (std::is_floating_point_v<Number>)
        if (!std::isfinite(value))
            malformed(std::string(name) + " " + quoted(given) + " is no number");
    return value;
}

// The width and height of a Resolution, 0 by 0 when there is none.
void readResolution(const pugi::xml_node& parent, int& width, int& height)
{
    if (const pugi::xml_node resolution = child(parent, "Resolution")) {
        width = number<int>(resolution, "Width");
        height = number<int>(resolution, "Height");
    }
}

std::string requiredToken(const pugi::xml_node& node)
{
    std::string token = attribute(node, "token");
    if (token.empty())
        malformed(std::string(localName(node)) + " without a token");
    return token;
}

// A SOAP 1.2 fault (Code, Subcodes, Reason) or a SOAP 1.1 one (faultcode,
// faultstring), worded with every code from the outermost in.
[[noreturn]] void fault(const pugi::xml_node& node)
{
    std::vector<std::string> codes;
    std::string reason;
    if (const pugi::xml_node code = child(node, "Code")) {
        for (pugi::xml_node level = code; level && codes.size() < FaultCodes; level = child(level, "Subcode"))
            if (const std::string value = text(child(level, "Value")); !value.empty())
                codes.push_back(value);
        reason = text(child(child(node, "Reason"), "Text"));
    } else {
        if (const std::string value = text(child(node, "faultcode")); !value.empty())
            codes.push_back(value);
        reason = text(child(node, "faultstring"));
    }

    std::string words = "SOAP fault";
    Cause cause = Cause::Fault;
    for (std::size_t i = 0; i < codes.size(); ++i) {
        words += (i == 0 ? " " : " / ") + cameraText(codes[i]);
        const std::string_view local = withoutPrefix(codes[i]);
        if (local == "NotAuthorized" || local == "FailedAuthentication" || local == "InvalidSecurityToken")
            cause = Cause::NotAuthorised;
        else if (local == "NoProfile" && cause == Cause::Fault)
            cause = Cause::NoSuchProfile;
    }
    if (codes.empty())
        words += " without a code";
    if (!reason.empty())
        words += ": " + cameraText(reason);
    switch (cause) {
    case Cause::NotAuthorised: throw OnvifFailure(cause, "not authorised (" + words + ")");
    case Cause::NoSuchProfile: throw OnvifFailure(cause, "no such profile (" + words + ")");
    default: throw OnvifFailure(cause, words);
    }
}

[[noreturn]] void httpStatus(int status)
{
    const std::string words = "HTTP status " + std::to_string(status) + " without a SOAP fault";
    if (status == 401 || status == 403)
        throw OnvifFailure(Cause::NotAuthorised, "not authorised (" + words + ")");
    throw OnvifFailure(Cause::HttpStatus, words);
}

// The element with every namespace declaration it relies on, so it reads
// the same outside its answer.
std::string standalone(const pugi::xml_node& element)
{
    pugi::xml_document copy;
    pugi::xml_node root = copy.append_copy(element);
    for (pugi::xml_node above = element.parent(); above; above = above.parent())
        for (const pugi::xml_attribute& declaration : above.attributes()) {
            const std::string_view name = declaration.name();
            if ((name == "xmlns" || name.starts_with("xmlns:")) && !root.attribute(declaration.name()))
                root.append_attribute(declaration.name()) = declaration.value();
        }
    return printXml(root);
}

// The client cannot do without media; every address given must name a path.
OnvifServices checked(const OnvifServices& services, const std::string& withoutMedia)
{
    if (services.media.empty())
        malformed(withoutMedia);
    for (const std::string* address : {&services.device, &services.media, &services.ptz})
        if (!address->empty())
            servicePath(*address);
    return services;
}

} // namespace

Answer::Answer(int httpStatus, std::string_view body)
{
    if (body.size() > MaximumAnswerBytes)
        throw OnvifFailure(Cause::Malformed, "the answer is too large (" + std::to_string(body.size())
                                                 + " bytes, at most " + std::to_string(MaximumAnswerBytes) + ")");
    const bool success = httpStatus >= 200 && httpStatus <= 299;
    const pugi::xml_parse_result parsed = document_.load_buffer(body.data(), body.size());
    const pugi::xml_node envelope = document_.document_element();
    body_ = named(envelope, "Envelope") ? child(envelope, "Body") : pugi::xml_node();
    if (!parsed || !body_) {
        if (!success)
            onvif::httpStatus(httpStatus);
        if (body.empty())
            malformed("the body is empty");
        if (!parsed)
            malformed(std::string("no XML (") + parsed.description() + " at byte " + std::to_string(parsed.offset)
                      + ")");
        malformed("no SOAP Envelope with a Body");
    }
    if (const pugi::xml_node found = child(body_, "Fault"))
        fault(found);
    if (!success)
        onvif::httpStatus(httpStatus);
}

pugi::xml_node Answer::response(std::string_view name) const
{
    const pugi::xml_node found = child(body_, name);
    if (!found)
        malformed("no " + std::string(name) + " in the Body");
    return found;
}

std::chrono::sys_seconds readSystemDateAndTime(const Answer& answer)
{
    using namespace std::chrono;
    const pugi::xml_node utc =
        required(required(answer.response("GetSystemDateAndTimeResponse"), "SystemDateAndTime"), "UTCDateTime");
    const pugi::xml_node date = required(utc, "Date");
    const pugi::xml_node time = required(utc, "Time");
    const int yearNumber = number<int>(date, "Year");
    const year_month_day day{year{yearNumber}, month{number<unsigned>(date, "Month")},
                             std::chrono::day{number<unsigned>(date, "Day")}};
    const int hour = number<int>(time, "Hour"), minute = number<int>(time, "Minute"),
              second = number<int>(time, "Second");
    // Years a clock can tell: further out the time does not fit the clock.
    if (yearNumber < 1970 || yearNumber > 2200 || !day.ok() || hour < 0 || hour > 23 || minute < 0 || minute > 59
        || second < 0 || second > 60)
        malformed("UTCDateTime is no valid time");
    return sys_days{day} + hours{hour} + minutes{minute} + seconds{second};
}

std::string servicePath(const std::string& address)
{
    const auto scheme = address.find("://");
    if (scheme == std::string::npos) {
        if (!address.starts_with('/'))
            malformed("the service address " + quoted(address) + " is no URL");
        return address;
    }
    const auto path = address.find('/', scheme + 3);
    return path == std::string::npos ? "/" : address.substr(path);
}

OnvifServices readServices(const Answer& answer)
{
    OnvifServices services;
    for (const pugi::xml_node& service : answer.response("GetServicesResponse").children()) {
        if (!named(service, "Service"))
            continue;
        const std::string space = text(child(service, "Namespace"));
        const std::string address = text(child(service, "XAddr"));
        if (space == serviceNamespace(Service::Device))
            services.device = address;
        else if (space == serviceNamespace(Service::Media))
            services.media = address;
        else if (space == serviceNamespace(Service::Ptz))
            services.ptz = address;
    }
    return checked(services, "no media service (" + std::string(serviceNamespace(Service::Media))
                                 + ") among the services");
}

OnvifServices readCapabilities(const Answer& answer)
{
    const pugi::xml_node capabilities = required(answer.response("GetCapabilitiesResponse"), "Capabilities");
    OnvifServices services{text(descendant(capabilities, {"Device", "XAddr"})),
                           text(descendant(capabilities, {"Media", "XAddr"})),
                           text(descendant(capabilities, {"PTZ", "XAddr"}))};
    return checked(services, "no Media XAddr in Capabilities");
}

std::vector<OnvifProfile> readProfiles(const Answer& answer)
{
    std::vector<OnvifProfile> profiles;
    for (const pugi::xml_node& node : answer.response("GetProfilesResponse").children()) {
        if (!named(node, "Profiles"))
            continue;
        OnvifProfile profile;
        profile.token = requiredToken(node);
        profile.name = text(child(node, "Name"));
        if (const pugi::xml_node encoder = child(node, "VideoEncoderConfiguration")) {
            profile.encoderToken = attribute(encoder, "token");
            readResolution(encoder, profile.width, profile.height);
        }
        if (const pugi::xml_node ptz = child(node, "PTZConfiguration")) {
            profile.hasPtz = true;
            profile.ptzNodeToken = text(child(ptz, "NodeToken"));
        }
        profiles.push_back(std::move(profile));
    }
    return profiles;
}

std::string readStreamUri(const Answer& answer)
{
    std::string uri = text(descendant(answer.response("GetStreamUriResponse"), {"MediaUri", "Uri"}));
    if (uri.empty())
        throw OnvifFailure(Cause::NoStreamAddress, "no stream address in the answer (MediaUri/Uri is empty or missing)");
    return uri;
}

OnvifEncoderConfiguration readEncoderConfiguration(const Answer& answer)
{
    const pugi::xml_node node = required(answer.response("GetVideoEncoderConfigurationResponse"), "Configuration");
    OnvifEncoderConfiguration configuration;
    configuration.token = requiredToken(node);
    configuration.name = text(child(node, "Name"));
    configuration.encoding = text(child(node, "Encoding"));
    readResolution(node, configuration.width, configuration.height);
    configuration.quality = number<double>(node, "Quality");
    configuration.xml = standalone(node);
    return configuration;
}

bool readRelativeMoveSupport(const Answer& answer, const std::string& nodeToken)
{
    for (const pugi::xml_node& node : answer.response("GetNodesResponse").children()) {
        if (!named(node, "PTZNode") || (!nodeToken.empty() && attribute(node, "token") != nodeToken))
            continue;
        for (const pugi::xml_node& space : child(node, "SupportedPTZSpaces").children())
            if (named(space, "RelativePanTiltTranslationSpace") && text(child(space, "URI")) == spaces::PanTiltTranslation)
                return true;
        return false;
    }
    malformed(nodeToken.empty() ? std::string("no PTZNode in GetNodesResponse")
                                : "no PTZNode " + quoted(nodeToken) + " in GetNodesResponse");
}

std::vector<std::string> readPresetTours(const Answer& answer)
{
    std::vector<std::string> tokens;
    for (const pugi::xml_node& tour : answer.response("GetPresetToursResponse").children())
        if (named(tour, "PresetTour"))
            tokens.push_back(requiredToken(tour));
    return tokens;
}

} // namespace onvif

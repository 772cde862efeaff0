/*
 * Reads a camera's SOAP answers into the client's own structures, or throws OnvifFailure with a
 * cause and a text for the user. An Answer parses the bytes once and holds the document, its Body
 * and any Fault; check sorts out failures, and the read functions then each take their response
 * element from the Body. They share the helpers in parts and the number readers, which report a
 * missing or unreadable value as a malformed answer. The nodes are handles into the Answer's
 * document, so they are used only while it lives, and results are returned as copies.
 */
#include "OnvifAnswer.h"

#include "AnswerParts.h"
#include "OnvifFailure.h"
#include "PtzSpaces.h"
#include "SoapEnvelope.h"
#include "TimeText.h"
#include "XmlNames.h"
#include "XmlText.h"

#include "AsciiCase.h"
#include "Trimmed.h"
#include "Utf8.h"

#include <charconv>
#include <cmath>

namespace onvif {

namespace parts {

// What a camera wrote goes into failure texts cut to this many bytes.
constexpr std::size_t CameraTextBytes = 200;

// Throws at each call, so code after a failed test can use the value without an else.
void malformed(const std::string& what)
{
    throw OnvifFailure(OnvifFailure::Cause::Malformed, "malformed answer: " + what);
}

// There is no test between the steps: a missing element gives an empty node at the end, which
// readCapabilities reads as an empty address.
pugi::xml_node descendant(pugi::xml_node parent, std::initializer_list<std::string_view> path)
{
    for (const std::string_view name : path)
        parent = child(parent, name);
    return parent;
}

// The failure names both the missing element and its parent, so nested calls report the outermost
// level that is absent.
pugi::xml_node required(const pugi::xml_node& parent, std::string_view name)
{
    const pugi::xml_node found = child(parent, name);
    if (!found)
        malformed("no " + std::string(name) + " in " + std::string(localName(parent)));
    return found;
}

// An empty token counts as a missing one, since later requests could not refer to it.
std::string requiredToken(const pugi::xml_node& node)
{
    std::string token = attribute(node, "token");
    if (token.empty())
        malformed(std::string(localName(node)) + " without a token");
    return token;
}

// Blanks are trimmed before the length is measured, so padding does not use up the limit. The
// limit is in bytes, and the dots are added on top of it.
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

// A copied element loses the namespace declarations made on its ancestors, and its prefixes would
// then mean nothing. They are added to the copy's root, going from the nearest ancestor outwards.
std::string standalone(const pugi::xml_node& element)
{
    pugi::xml_document copy;
    pugi::xml_node root = copy.append_copy(element);
    for (pugi::xml_node above = element.parent(); above; above = above.parent())
        for (const pugi::xml_attribute& declaration : above.attributes()) {
            const std::string_view name = declaration.name();
            // A declaration already on the root is left alone, so the innermost one wins, as XML
            // scoping demands.
            if ((name == "xmlns" || name.starts_with("xmlns:")) && !root.attribute(declaration.name()))
                root.append_attribute(declaration.name()) = declaration.value();
        }
    return printXml(root);
}

} // namespace parts

namespace {

using namespace parts;
using Cause = OnvifFailure::Cause;

// Of a fault's nested subcodes, the outermost few.
constexpr std::size_t FaultCodes = 6;

template <typename Number>
Number number(const pugi::xml_node& parent, std::string_view name)
{
    const std::string given = text(required(parent, name));
    Number value{};
    const auto [end, error] = std::from_chars(given.data(), given.data() + given.size(), value);
    // The whole text must be the number: for "12px" from_chars reads 12 but stops at the p, so end
    // falls short and the value is refused. A value too large for the type is reported through
    // error.
    if (given.empty() || error != std::errc() || end != given.data() + given.size())
        malformed(std::string(name) + " " + quoted(given) + " is no number");
    // from_chars accepts "inf" and "nan" for floating-point types, so these need their own test.
    if constexpr (std::is_floating_point_v<Number>)
        if (!std::isfinite(value))
            malformed(std::string(name) + " " + quoted(given) + " is no number");
    return value;
}

// An attribute that holds a number (a PTZ vector's x or y); 0 when absent.
double numberAttribute(const pugi::xml_node& node, const char* name)
{
    // Same strictness as number(), except that an absent or empty attribute is not a failure.
    const std::string given = attribute(node, name);
    if (given.empty())
        return 0;
    double value = 0;
    const auto [end, error] = std::from_chars(given.data(), given.data() + given.size(), value);
    if (error != std::errc() || end != given.data() + given.size() || !std::isfinite(value))
        malformed(std::string(node.name()) + " " + name + " " + quoted(given) + " is no number");
    return value;
}

// The width and height of a Resolution, 0 by 0 when there is none.
void readResolution(const pugi::xml_node& parent, int& width, int& height)
{
    // Without a Resolution both arguments keep what the caller put in them. With one, Width and
    // Height must both be there and be whole numbers.
    if (const pugi::xml_node resolution = child(parent, "Resolution")) {
        width = number<int>(resolution, "Width");
        height = number<int>(resolution, "Height");
    }
}

// A SOAP 1.2 fault's codes (Code, Subcodes) or a SOAP 1.1 one's faultcode.
std::vector<std::string> faultCodes(const pugi::xml_node& fault)
{
    std::vector<std::string> codes;
    if (const pugi::xml_node code = child(fault, "Code")) {
        // Walks down one Subcode per turn, so the codes come out from general to specific. A level
        // without a Value adds nothing but does not end the walk; the limit bounds it for deeply
        // nested faults.
        for (pugi::xml_node level = code; level && codes.size() < FaultCodes; level = child(level, "Subcode"))
            if (std::string value = text(child(level, "Value")); !value.empty())
                codes.push_back(std::move(value));
    } else if (std::string value = text(child(fault, "faultcode")); !value.empty()) {
        codes.push_back(std::move(value));
    }
    return codes;
}

// What a fault's Detail (1.2) or detail (1.1) says: its text, else the name
// of its first element.
std::string faultDetail(const pugi::xml_node& fault)
{
    pugi::xml_node detail = child(fault, "Detail");
    if (!detail)
        detail = child(fault, "detail");
    std::string words;
    // Each child adds a piece: text as it is, an element's text, or its name if it has none.
    // Collecting stops once cameraText would cut the rest anyway.
    for (pugi::xml_node node = detail.first_child(); node && words.size() < CameraTextBytes; node = node.next_sibling()) {
        if (node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata)
            words += node.value();
        else if (node.type() == pugi::node_element)
            words += text(node).empty() ? std::string(localName(node)) : text(node);
        // Keeps neighbouring pieces apart; cameraText trims the last blank. A fault without any
        // detail ends as an empty string, which fault() leaves out.
        words += ' ';
    }
    return cameraText(words);
}

// A fault worded with every code from the outermost in, its reason and detail.
[[noreturn]] void fault(const pugi::xml_node& node)
{
    const std::vector<std::string> codes = faultCodes(node);
    std::string reason = text(child(child(node, "Reason"), "Text"));
    // SOAP 1.1 has its reason in faultstring instead of Reason/Text.
    if (reason.empty())
        reason = text(child(node, "faultstring"));

    std::string words = "SOAP fault";
    Cause cause = Cause::Fault;
    for (std::size_t i = 0; i < codes.size(); ++i) {
        words += (i == 0 ? " " : " / ") + cameraText(codes[i]);
        // The text shows the code with its prefix, while the comparison uses it without, because
        // cameras may choose their prefixes freely.
        const std::string_view local = withoutPrefix(codes[i]);
        // A login code at any level decides the cause and is not overridden, whereas NoProfile
        // counts only while nothing else was found. Codes env:Sender and ter:NotAuthorized give
        // "not authorised (SOAP fault env:Sender / ter:NotAuthorized)".
        if (local == "NotAuthorized" || local == "FailedAuthentication" || local == "InvalidSecurityToken"
            || local == "MessageExpired")
            cause = Cause::NotAuthorised;
        else if (local == "NoProfile" && cause == Cause::Fault)
            cause = Cause::NoSuchProfile;
    }
    if (codes.empty())
        words += " without a code";
    if (!reason.empty())
        words += ": " + cameraText(reason);
    if (const std::string detail = faultDetail(node); !detail.empty())
        words += " (detail: " + detail + ")";
    switch (cause) {
    case Cause::NotAuthorised: throw OnvifFailure(cause, "not authorised (" + words + ")");
    case Cause::NoSuchProfile: throw OnvifFailure(cause, "no such profile (" + words + ")");
    default: throw OnvifFailure(cause, words);
    }
}

// Used when the answer has no fault to explain itself. Both 401 and 403 become NotAuthorised, so
// callers can treat them like a fault that refuses the login.
[[noreturn]] void httpStatus(int status)
{
    if (status == 401)
        throw OnvifFailure(Cause::NotAuthorised,
                           "not authorised (HTTP status 401 without a SOAP fault, naming no login scheme)");
    const std::string words = "HTTP status " + std::to_string(status) + " without a SOAP fault";
    if (status == 403)
        throw OnvifFailure(Cause::NotAuthorised, "not authorised (" + words + ")");
    throw OnvifFailure(Cause::HttpStatus, words);
}

// The client cannot do without media; every address given must name a path.
OnvifServices checked(const OnvifServices& services, const std::string& withoutMedia)
{
    // Either media service is enough. withoutMedia is the caller's wording for the case that both
    // are missing.
    if (services.media.empty() && services.media2.empty())
        malformed(withoutMedia);
    for (const std::string* address :
         {&services.device, &services.media, &services.ptz, &services.media2, &services.events})
        if (!address->empty())
            servicePath(*address);
    return services;
}

OnvifEncoderConfiguration encoderConfiguration(const pugi::xml_node& node)
{
    // Token and Quality must be present, while the name and the resolution may be missing. The
    // element is also kept whole as XML, with the settings that have no field here.
    OnvifEncoderConfiguration configuration;
    configuration.token = requiredToken(node);
    configuration.name = text(child(node, "Name"));
    configuration.encoding = encodingName(text(child(node, "Encoding")));
    readResolution(node, configuration.width, configuration.height);
    configuration.quality = number<double>(node, "Quality");
    configuration.xml = standalone(node);
    return configuration;
}

} // namespace

// With Check::Now a failed answer throws here. Otherwise the caller can ask faultCoded first and
// must call check itself before relying on the content.
Answer::Answer(int httpStatus, std::string_view body, Check check) : status_(httpStatus), empty_(body.empty())
{
    // Tested before parsing, so an oversized body costs no memory for a document tree.
    if (body.size() > MaximumAnswerBytes)
        throw OnvifFailure(Cause::TooLarge, "the answer is too large (" + std::to_string(body.size())
                                                 + " bytes, at most " + std::to_string(MaximumAnswerBytes) + ")");
    parsed_ = document_.load_buffer(body.data(), body.size());
    const pugi::xml_node envelope = document_.document_element();
    // A failed parse can leave part of a tree behind, so the envelope is looked at only when
    // parsing succeeded. An empty body_ then stands for all such cases, and check tells them
    // apart.
    body_ = parsed_ && named(envelope, "Envelope") ? child(envelope, "Body") : pugi::xml_node();
    fault_ = child(body_, "Fault");
    if (check == Check::Now)
        this->check();
}

// The order picks the most telling failure. Without a Body, a bad HTTP status comes before
// complaints about the content, since an error page is rarely XML. With one, the fault comes
// before the status, because a fault sent with status 500 says more than the number.
void Answer::check() const
{
    const bool success = status_ >= 200 && status_ <= 299;
    if (!body_) {
        if (!success)
            httpStatus(status_);
        if (empty_)
            malformed("the body is empty");
        if (!parsed_)
            malformed(std::string("no XML (") + parsed_.description() + " at byte " + std::to_string(parsed_.offset)
                      + ")");
        malformed("no SOAP Envelope with a Body");
    }
    if (fault_)
        fault(fault_);
    if (!success)
        httpStatus(status_);
}

// Compares with each code faultCodes collects, not only the innermost, and never throws for an
// answer without a fault.
bool Answer::faultCoded(std::string_view name) const
{
    if (!fault_)
        return false;
    for (const std::string& code : faultCodes(fault_))
        if (withoutPrefix(code) == name)
            return true;
    return false;
}

// On an answer with the wrong kind of response this is where reading fails, before any field is
// looked at.
pugi::xml_node Answer::response(std::string_view name) const
{
    const pugi::xml_node found = child(body_, name);
    if (!found)
        malformed("no " + std::string(name) + " in the Body");
    return found;
}

std::chrono::sys_seconds readSystemDateAndTime(const Answer& answer)
{
    const pugi::xml_node utc =
        required(required(answer.response("GetSystemDateAndTimeResponse"), "SystemDateAndTime"), "UTCDateTime");
    const pugi::xml_node date = required(utc, "Date");
    const pugi::xml_node time = required(utc, "Time");
    // All six numbers must be readable; whether together they form a real date and time is left to
    // civilTime.
    const auto read = civilTime(number<int>(date, "Year"), number<int>(date, "Month"), number<int>(date, "Day"),
                                number<int>(time, "Hour"), number<int>(time, "Minute"), number<int>(time, "Second"));
    if (!read)
        malformed("UTCDateTime is no valid time");
    return *read;
}

// Gives the part of a service address that goes into the request line. An address that is already
// a bare path is returned as it is.
std::string servicePath(const std::string& address)
{
    // A path goes into the request line as it is: blanks or control
    // characters would break it.
    if (address.find_first_of(std::string_view(" \t\r\n\v\f\0", 7)) != std::string::npos)
        malformed("the service address " + quoted(address) + " is no URL");
    const auto scheme = address.find("://");
    if (scheme == std::string::npos) {
        if (!address.starts_with('/'))
            malformed("the service address " + quoted(address) + " is no URL");
        return address;
    }
    // The 3 skips the "://" itself, whose slashes would otherwise be found first: after "http"
    // scheme is 4 and the search starts at 7. An address with only a host gives "/".
    const auto path = address.find('/', scheme + 3);
    return path == std::string::npos ? "/" : address.substr(path);
}

// Brings the spellings of H264 and H265 to one form, so callers can compare with ==. Other names
// come back trimmed but otherwise as written.
std::string encodingName(std::string_view written)
{
    const std::string_view name = trimmed(written, XmlBlanks);
    for (const std::string_view alias : {"H264", "H.264", "AVC"})
        if (ascii::sameIgnoringCase(name, alias))
            return "H264";
    for (const std::string_view alias : {"H265", "H.265", "HEVC"})
        if (ascii::sameIgnoringCase(name, alias))
            return "H265";
    return std::string(name);
}

OnvifServices readServices(const Answer& answer)
{
    OnvifServices services;
    const std::pair<Service, std::string*> fields[] = {{Service::Device, &services.device},
                                                       {Service::Media, &services.media},
                                                       {Service::Media2, &services.media2},
                                                       {Service::Ptz, &services.ptz},
                                                       {Service::Events, &services.events}};
    for (const pugi::xml_node& service : answer.response("GetServicesResponse").children()) {
        if (!named(service, "Service"))
            continue;
        const std::string space = text(child(service, "Namespace"));
        // A service is recognised by its namespace, and one that matches none is ignored. If a
        // namespace is listed twice, the later address replaces the earlier.
        for (const auto& [each, field] : fields)
            if (space == serviceNamespace(each))
                *field = text(child(service, "XAddr"));
    }
    return checked(services, "no media service (" + std::string(serviceNamespace(Service::Media)) + " or "
                                 + serviceNamespace(Service::Media2) + ") among the services");
}

OnvifServices readCapabilities(const Answer& answer)
{
    const pugi::xml_node capabilities = required(answer.response("GetCapabilitiesResponse"), "Capabilities");
    // This answer has no entry read for the second media service, so media2 stays empty and Media
    // must have an address.
    OnvifServices services;
    services.device = text(descendant(capabilities, {"Device", "XAddr"}));
    services.media = text(descendant(capabilities, {"Media", "XAddr"}));
    services.ptz = text(descendant(capabilities, {"PTZ", "XAddr"}));
    services.events = text(descendant(capabilities, {"Events", "XAddr"}));
    return checked(services, "no Media XAddr in Capabilities");
}

// An answer without profiles gives an empty list, but one profile without a token fails the whole
// reading.
std::vector<OnvifProfile> readProfiles(const Answer& answer)
{
    std::vector<OnvifProfile> profiles;
    for (const pugi::xml_node& node : answer.response("GetProfilesResponse").children()) {
        if (!named(node, "Profiles"))
            continue;
        OnvifProfile profile;
        profile.token = requiredToken(node);
        profile.name = text(child(node, "Name"));
        // The second media service keeps a profile's configurations in Configurations.
        const pugi::xml_node configurations = child(node, "Configurations");
        const pugi::xml_node encoder = configurations ? child(configurations, "VideoEncoder")
                                                      : child(node, "VideoEncoderConfiguration");
        if (encoder) {
            profile.encoderToken = attribute(encoder, "token");
            profile.encoding = encodingName(text(child(encoder, "Encoding")));
            readResolution(encoder, profile.width, profile.height);
        }
        // The presence of the element is what makes a profile steerable. The node token may be
        // empty, which readRelativeMoveSupport takes as the first PTZNode.
        if (const pugi::xml_node ptz = configurations ? child(configurations, "PTZ") : child(node, "PTZConfiguration")) {
            profile.hasPtz = true;
            profile.ptzNodeToken = text(child(ptz, "NodeToken"));
        }
        profiles.push_back(std::move(profile));
    }
    return profiles;
}

std::string readStreamUri(const Answer& answer)
{
    const pugi::xml_node response = answer.response("GetStreamUriResponse");
    // The first media service wraps it in MediaUri, the second gives it alone.
    const pugi::xml_node mediaUri = child(response, "MediaUri");
    std::string uri = text(mediaUri ? child(mediaUri, "Uri") : child(response, "Uri"));
    // Has its own cause, so a caller can tell a profile without a stream from a garbled answer.
    if (uri.empty())
        throw OnvifFailure(Cause::NoStreamAddress, "no stream address in the answer (MediaUri/Uri is empty or missing)");
    return uri;
}

OnvifEncoderConfiguration readEncoderConfiguration(const Answer& answer)
{
    return encoderConfiguration(required(answer.response("GetVideoEncoderConfigurationResponse"), "Configuration"));
}

OnvifEncoderConfiguration readEncoderConfigurations(const Answer& answer, const std::string& token)
{
    const pugi::xml_node response = answer.response("GetVideoEncoderConfigurationsResponse");
    // Takes the first configuration with the given token, or simply the first one when the token
    // is empty. Finding none is a failure, not an empty result.
    for (const pugi::xml_node& node : response.children())
        if (named(node, "Configurations") && (token.empty() || attribute(node, "token") == token))
            return encoderConfiguration(node);
    malformed(token.empty() ? std::string("no Configurations in GetVideoEncoderConfigurationsResponse")
                            : "no Configurations " + quoted(token) + " in GetVideoEncoderConfigurationsResponse");
}

bool readRelativeMoveSupport(const Answer& answer, const std::string& nodeToken)
{
    for (const pugi::xml_node& node : answer.response("GetNodesResponse").children()) {
        // Only the first node that fits is examined: if it lacks the space, the answer is false
        // and later nodes are not tried. A missing node throws instead, so false always means the
        // node was found.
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

// A camera without tours gives an empty list; a tour without a token is malformed, as it could not
// be started by name.
std::vector<std::string> readPresetTours(const Answer& answer)
{
    std::vector<std::string> tokens;
    for (const pugi::xml_node& tour : answer.response("GetPresetToursResponse").children())
        if (named(tour, "PresetTour"))
            tokens.push_back(requiredToken(tour));
    return tokens;
}

OnvifPtzPosition readPtzPosition(const Answer& answer)
{
    const pugi::xml_node position = required(required(answer.response("GetStatusResponse"), "PTZStatus"), "Position");
    // Position must be there, but PanTilt and Zoom may each be missing, and their values then stay
    // as OnvifPtzPosition sets them.
    OnvifPtzPosition read;
    if (const pugi::xml_node panTilt = child(position, "PanTilt")) {
        read.pan = numberAttribute(panTilt, "x");
        read.tilt = numberAttribute(panTilt, "y");
    }
    if (const pugi::xml_node zoom = child(position, "Zoom"))
        read.zoom = numberAttribute(zoom, "x");
    return read;
}

} // namespace onvif

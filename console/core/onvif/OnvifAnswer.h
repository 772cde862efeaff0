#pragma once
#include "OnvifTypes.h"

#include <pugixml.hpp>

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace onvif {

// Answers above this are refused: the largest real ones (GetProfiles of a
// camera with many profiles) stay far below.
inline constexpr std::size_t MaximumAnswerBytes = 4 * 1024 * 1024;

// A camera's answer read as SOAP 1.2 or 1.1. Elements are found by local
// name, since cameras use every namespace prefix or a default namespace;
// elements the client does not know are ignored.
class Answer {
public:
    // Whether the answer is judged as it is read, or later by check(), so
    // that a fault can be looked at first.
    enum class Check { Now, Later };

    // Throws OnvifFailure with the cause alone (no operation, no address) for
    // an answer above MaximumAnswerBytes; then, when checked, as check().
    Answer(int httpStatus, std::string_view body, Check check = Check::Now);

    // Throws OnvifFailure with the cause alone for a SOAP fault, an HTTP
    // error status without a fault, or a body that is no SOAP envelope.
    void check() const;
    // Whether the answer is a fault with a code or subcode of this local
    // name ("VersionMismatch", "NotAuthorized").
    bool faultCoded(std::string_view name) const;

    // The element of the Body with this local name ("GetProfilesResponse");
    // throws OnvifFailure (Malformed) when there is none.
    pugi::xml_node response(std::string_view name) const;

private:
    int status_;
    bool empty_;
    pugi::xml_document document_;
    pugi::xml_parse_result parsed_;
    pugi::xml_node body_;
    pugi::xml_node fault_;
};

// Readers of each operation's answer. Each throws OnvifFailure naming what is
// missing or wrong.
std::chrono::sys_seconds readSystemDateAndTime(const Answer& answer);
OnvifServices readServices(const Answer& answer);     // GetServices
OnvifServices readCapabilities(const Answer& answer); // GetCapabilities
// GetProfiles of either media service.
std::vector<OnvifProfile> readProfiles(const Answer& answer);
// GetStreamUri of either media service.
std::string readStreamUri(const Answer& answer);
OnvifEncoderConfiguration readEncoderConfiguration(const Answer& answer); // GetVideoEncoderConfiguration
// The configuration `token` of the second media service's
// GetVideoEncoderConfigurations; the first listed when it names none.
OnvifEncoderConfiguration readEncoderConfigurations(const Answer& answer, const std::string& token);
// Whether the PTZ node `nodeToken` (the first node when empty) moves by
// translations in the generic pan-tilt space (GetNodes).
bool readRelativeMoveSupport(const Answer& answer, const std::string& nodeToken);
std::vector<std::string> readPresetTours(const Answer& answer);
// The head's position in GetStatus.
OnvifPtzPosition readPtzPosition(const Answer& answer);

// The path of a service address: "/onvif/media" of "http://192.0.2.1/onvif/media".
std::string servicePath(const std::string& address);

// "H264" for "H.264", "h264" or "AVC"; "H265" for "H.265" or "HEVC"; any
// other encoding as written.
std::string encodingName(std::string_view written);

} // namespace onvif

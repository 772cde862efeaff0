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

// A camera's answer read as SOAP. Elements are found by local name, since
// cameras use every namespace prefix or a default namespace; elements the
// client does not know are ignored.
class Answer {
public:
    // Throws OnvifFailure with the cause alone (no operation, no address) for
    // an answer above MaximumAnswerBytes, a SOAP fault (1.1 or 1.2), an HTTP
    // error status without a fault, or a body that is no SOAP envelope.
    Answer(int httpStatus, std::string_view body);

    // The element of the Body with this local name ("GetProfilesResponse");
    // throws OnvifFailure (Malformed) when there is none.
    pugi::xml_node response(std::string_view name) const;

private:
    pugi::xml_document document_;
    pugi::xml_node body_;
};

// Readers of each operation's answer. Each throws OnvifFailure naming what is
// missing or wrong.
std::chrono::sys_seconds readSystemDateAndTime(const Answer& answer);
OnvifServices readServices(const Answer& answer);     // GetServices
OnvifServices readCapabilities(const Answer& answer); // GetCapabilities
std::vector<OnvifProfile> readProfiles(const Answer& answer);
std::string readStreamUri(const Answer& answer);
OnvifEncoderConfiguration readEncoderConfiguration(const Answer& answer);
// Whether the PTZ node `nodeToken` (the first node when empty) moves by
// translations in the generic pan-tilt space (GetNodes).
bool readRelativeMoveSupport(const Answer& answer, const std::string& nodeToken);
std::vector<std::string> readPresetTours(const Answer& answer);

// The path of a service address: "/onvif/media" of "http://192.0.2.1/onvif/media".
std::string servicePath(const std::string& address);

} // namespace onvif

/*
 * Answers imaging requests by reading and writing the camera's ImagingValues, which live in
 * camera_.imaging and not here. One table ties an XML element to a member of ImagingValues, and
 * reading, setting and listing the ranges all loop over it, so they cannot drift apart. answer
 * checks the video source token before it touches a value; for an operation it does not know it
 * returns false and leaves the body untouched.
 */
#include "ImagingService.h"

#include "Camera.h"
#include "MediaService.h"
#include "NumberText.h"
#include "SoapFault.h"
#include "SoapRequest.h"
#include "SoapResponse.h"

#include <array>

namespace {

constexpr double Lowest = 0;
constexpr double Highest = 100;

// The four values by their element names, in the schema's order
// (Brightness, ColorSaturation, Contrast, ..., Sharpness).
struct Setting {
    const char* element;
    // A pointer to a member, so that one loop can read or write the field in whichever
    // ImagingValues object it holds, as in values.*setting.value.
    double ImagingValues::*value;
};
constexpr std::array<Setting, 4> Settings{{
    {"Brightness", &ImagingValues::brightness},
    {"ColorSaturation", &ImagingValues::saturation},
    {"Contrast", &ImagingValues::contrast},
    {"Sharpness", &ImagingValues::sharpness},
}};

void requireSource(const pugi::xml_node& request)
{
    if (text(child(request, "VideoSourceToken")) != media::SourceToken)
        throw faults::invalidArgument("ter:NoSource", "no video source \"" + text(child(request, "VideoSourceToken"))
                                                          + "\"");
}

} // namespace

void ImagingService::setSettings(const pugi::xml_node& request)
{
    const pugi::xml_node given = child(request, "ImagingSettings");
    if (!given)
        throw faults::invalidArgument("ter:SettingsInvalid", "SetImagingSettings needs ImagingSettings");
    // Starts from the values in force, so an element left out keeps its value: with brightness 50
    // and contrast 60, a request with only Contrast 70 stores 50 and 70.
    ImagingValues values = camera_.imaging.get();
    // Every value is checked before any is taken: a refused request changes nothing.
    for (const Setting& setting : Settings) {
        const pugi::xml_node node = child(given, setting.element);
        if (!node)
            continue;
        const auto value = parseNumber(text(node));
        // Both ends are valid: 0 and 100 pass, 100.5 is refused, and so is text that parseNumber
        // cannot read.
        if (!value || *value < Lowest || *value > Highest)
            throw faults::invalidArgument("ter:SettingsInvalid", std::string(setting.element) + " lies within "
                                                                     + shortestText(Lowest) + " and "
                                                                     + shortestText(Highest));
        values.*setting.value = *value;
    }
    // Reached only when no element was refused; the whole set is stored in one call.
    camera_.imaging.set(values);
}

void ImagingService::capabilities(pugi::xml_node parent) const
{
    pugi::xml_node capabilities = append(parent, "timg:Capabilities");
    capabilities.append_attribute("ImageStabilization") = "false";
    capabilities.append_attribute("Presets") = "false";
    capabilities.append_attribute("AdaptablePreset") = "false";
}

bool ImagingService::answer(const std::string& operation, const pugi::xml_node& request, pugi::xml_node body,
                            const OnvifContext&)
{
    // Just a name here; the element is appended inside a branch, after the source check where
    // there is one.
    const std::string response = "timg:" + operation + "Response";
    if (operation == "GetImagingSettings") {
        requireSource(request);
        const ImagingValues values = camera_.imaging.get();
        pugi::xml_node settings = append(append(body, response.c_str()), "timg:ImagingSettings");
        for (const Setting& setting : Settings)
            append(settings, ("tt:" + std::string(setting.element)).c_str(), shortestText(values.*setting.value));
    } else if (operation == "SetImagingSettings") {
        requireSource(request);
        setSettings(request);
        append(body, response.c_str());
    } else if (operation == "GetOptions") {
        requireSource(request);
        pugi::xml_node options = append(append(body, response.c_str()), "timg:ImagingOptions");
        for (const Setting& setting : Settings) {
            pugi::xml_node range = append(options, ("tt:" + std::string(setting.element)).c_str());
            append(range, "tt:Min", shortestText(Lowest));
            append(range, "tt:Max", shortestText(Highest));
        }
    } else if (operation == "GetServiceCapabilities")
        capabilities(append(body, response.c_str()));
    else
        return false;
    return true;
}

/*
 * Answers the device requests of an ONVIF client by appending a response element to the SOAP body
 * it is given. DeviceService::answer picks the builder by operation name, and the builders for
 * capabilities and services read the request before they append anything. The service addresses
 * come from the context, joined with the same path constants by which OnvifEndpoint routes
 * requests, so the advertised addresses lead back to the services. A request that cannot be met
 * leaves as a thrown SoapFault, which the endpoint turns into the reply.
 */
#include "DeviceService.h"

#include "Camera.h"
#include "SoapFault.h"
#include "SoapRequest.h"
#include "SoapResponse.h"

#include <chrono>
#include <ctime>

namespace {

// Reports the host's clock in UTC, with no offset of its own. The endpoint answers this call
// without credentials, so nothing here may depend on who asks.
void systemDateAndTime(pugi::xml_node body)
{
    // The clock is read once and split afterwards, so the time and the date belong to the same
    // second even around midnight.
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm utc{};
    gmtime_r(&now, &utc);
    pugi::xml_node answer = append(append(body, "tds:GetSystemDateAndTimeResponse"), "tds:SystemDateAndTime");
    append(answer, "tt:DateTimeType", "Manual");
    append(answer, "tt:DaylightSavings", "false");
    append(append(answer, "tt:TimeZone"), "tt:TZ", "UTC0");
    pugi::xml_node dateTime = append(answer, "tt:UTCDateTime");
    pugi::xml_node time = append(dateTime, "tt:Time");
    append(time, "tt:Hour", std::to_string(utc.tm_hour));
    append(time, "tt:Minute", std::to_string(utc.tm_min));
    append(time, "tt:Second", std::to_string(utc.tm_sec));
    pugi::xml_node date = append(dateTime, "tt:Date");
    // std::tm counts years from 1900 and months from 0: tm_year 124 and tm_mon 0 are written as
    // 2024 and 1.
    append(date, "tt:Year", std::to_string(utc.tm_year + 1900));
    append(date, "tt:Month", std::to_string(utc.tm_mon + 1));
    append(date, "tt:Day", std::to_string(utc.tm_mday));
}

// Gathers the wanted categories into flags first and writes the sections afterwards. The sections
// therefore come out in the fixed order device, media, PTZ, and a category named twice is still
// written once. Asking for PTZ and then Media yields the media section followed by the PTZ
// section.
void capabilities(const pugi::xml_node& request, pugi::xml_node body, const OnvifContext& context)
{
    // Several categories may be asked for; none means all.
    bool device = false, media = false, ptz = false;
    // Kept apart from the three flags because an empty request and a request for certain
    // categories must be told apart after the loop.
    bool any = false;
    for (const pugi::xml_node& node : request.children()) {
        if (localName(node) != "Category")
            continue;
        any = true;
        // The comparison is exact, including case, so "ptz" is refused where "PTZ" is accepted.
        // One unknown category fails the whole request, even beside known ones.
        const std::string category = text(node);
        if (category == "All")
            device = media = ptz = true;
        else if (category == "Device")
            device = true;
        else if (category == "Media")
            media = true;
        else if (category == "PTZ")
            ptz = true;
        else
            throw SoapFault(500, "env:Receiver", {"ter:ActionNotSupported", "ter:NoSuchService"},
                            "The camera has no " + category + " service");
    }
    if (!any)
        device = media = ptz = true;
    pugi::xml_node answer = append(append(body, "tds:GetCapabilitiesResponse"), "tds:Capabilities");
    if (device)
        append(append(answer, "tt:Device"), "tt:XAddr", context.url(DeviceServicePath));
    if (media) {
        pugi::xml_node node = append(answer, "tt:Media");
        append(node, "tt:XAddr", context.url(MediaServicePath));
        pugi::xml_node streaming = append(node, "tt:StreamingCapabilities");
        append(streaming, "tt:RTPMulticast", "false");
        append(streaming, "tt:RTP_TCP", "true");
        append(streaming, "tt:RTP_RTSP_TCP", "true");
    }
    if (ptz)
        append(append(answer, "tt:PTZ"), "tt:XAddr", context.url(PtzServicePath));
}

// Lists all three services whatever the client asks. IncludeCapability only decides whether each
// entry also carries its capabilities.
void services(const pugi::xml_node& request, pugi::xml_node body, const OnvifContext& context)
{
    // The parsed value has three outcomes: true, false, or no boolean at all, which is refused
    // before the body is touched.
    const auto include = parseBoolean(text(child(request, "IncludeCapability")));
    if (!include)
        throw faults::invalidArgument("ter:InvalidArgs", "IncludeCapability must be true or false");
    pugi::xml_node answer = append(body, "tds:GetServicesResponse");
    // Returns the new entry so that capabilities can be added to it further down. A pugi node is a
    // handle into the document, so appending through the returned copy changes the answer itself.
    const auto service = [&](const char* ns, const char* path, int minor) {
        pugi::xml_node node = append(answer, "tds:Service");
        append(node, "tds:Namespace", ns);
        append(node, "tds:XAddr", context.url(path));
        pugi::xml_node version = append(node, "tds:Version");
        append(version, "tt:Major", "2");
        append(version, "tt:Minor", std::to_string(minor));
        return node;
    };
    const pugi::xml_node device = service("http://www.onvif.org/ver10/device/wsdl", DeviceServicePath, 20);
    const pugi::xml_node media = service("http://www.onvif.org/ver10/media/wsdl", MediaServicePath, 20);
    const pugi::xml_node ptz = service("http://www.onvif.org/ver20/ptz/wsdl", PtzServicePath, 20);
    if (!*include)
        return;
    pugi::xml_node deviceCapabilities = append(append(device, "tds:Capabilities"), "tds:Capabilities");
    append(deviceCapabilities, "tds:Network");
    append(deviceCapabilities, "tds:Security").append_attribute("UsernameToken") = "true";
    append(deviceCapabilities, "tds:System");
    pugi::xml_node mediaCapabilities = append(append(media, "tds:Capabilities"), "trt:Capabilities");
    mediaCapabilities.append_attribute("SnapshotUri") = "false";
    // Taken from the constant that also bounds the loop in GetProfiles, so the advertised maximum
    // and the listed profiles agree.
    append(mediaCapabilities, "trt:ProfileCapabilities").append_attribute("MaximumNumberOfProfiles") =
        static_cast<unsigned>(ProfileCount);
    pugi::xml_node streaming = append(mediaCapabilities, "trt:StreamingCapabilities");
    streaming.append_attribute("RTPMulticast") = "false";
    streaming.append_attribute("RTP_TCP") = "true";
    streaming.append_attribute("RTP_RTSP_TCP") = "true";
    pugi::xml_node ptzCapabilities = append(append(ptz, "tds:Capabilities"), "tptz:Capabilities");
    ptzCapabilities.append_attribute("MoveStatus") = "true";
    ptzCapabilities.append_attribute("StatusPosition") = "true";
}

} // namespace

// Returns false, with the body untouched, for an operation it does not know; the endpoint then
// answers with an action-not-supported fault.
bool DeviceService::answer(const std::string& operation, const pugi::xml_node& request, pugi::xml_node body,
                           const OnvifContext& context)
{
    if (operation == "GetSystemDateAndTime")
        systemDateAndTime(body);
    else if (operation == "GetCapabilities")
        capabilities(request, body, context);
    else if (operation == "GetServices")
        services(request, body, context);
    else if (operation == "GetDeviceInformation") {
        pugi::xml_node answer = append(body, "tds:GetDeviceInformationResponse");
        append(answer, "tds:Manufacturer", "Orvane bench");
        append(answer, "tds:Model", "camsim");
        append(answer, "tds:FirmwareVersion", CAMSIM_VERSION);
        // The index counts from 0 and the serial number from 1: index 0 becomes CAMSIM-1, matching
        // the camera number in the log.
        append(answer, "tds:SerialNumber", "CAMSIM-" + std::to_string(camera_.index + 1));
        append(answer, "tds:HardwareId", "camsim");
    } else
        return false;
    return true;
}

/*
 * Answers the ONVIF device service's requests for one simulated camera. answer() picks a branch by
 * the operation's name and appends the response to the SOAP body; longer replies have methods of
 * their own, and some requests are refused by throwing a SOAP fault. The replies draw on the
 * settings, the camera's identity and its fault state, while service addresses come from the
 * request's context. Elements are appended in the order they are sent, so moving an append() call
 * changes the message.
 */
#include "DeviceService.h"

#include "UtcText.h"

#include "Camera.h"
#include "SoapFault.h"
#include "SoapRequest.h"
#include "SoapResponse.h"

#include <glib.h>

#include <ctime>
#include <memory>

namespace {

// std::tm counts years from 1900 and months from 0, so March 2025 is held as 125 and 2 and written
// as 2025 and 3. Numbers are not padded: 09:05 gives Hour 9 and Minute 5.
void appendDateTime(pugi::xml_node parent, const char* name, const std::tm& when)
{
    pugi::xml_node dateTime = append(parent, name);
    pugi::xml_node time = append(dateTime, "tt:Time");
    append(time, "tt:Hour", std::to_string(when.tm_hour));
    append(time, "tt:Minute", std::to_string(when.tm_min));
    append(time, "tt:Second", std::to_string(when.tm_sec));
    pugi::xml_node date = append(dateTime, "tt:Date");
    append(date, "tt:Year", std::to_string(when.tm_year + 1900));
    append(date, "tt:Month", std::to_string(when.tm_mon + 1));
    append(date, "tt:Day", std::to_string(when.tm_mday));
}

// With no reserved characters allowed, everything but letters, digits and - . _ ~ is
// percent-encoded. "Gate 2/B" becomes "Gate%202%2FB", so a slash in a name cannot start a new part
// of the scope's path.
std::string escapedForUri(const std::string& text)
{
    const std::unique_ptr<char, decltype(&g_free)> escaped(g_uri_escape_string(text.c_str(), nullptr, FALSE), g_free);
    return escaped.get();
}

// The address without IPv6's brackets.
std::string bare(const std::string& host)
{
    return host.size() > 2 && host.front() == '[' ? host.substr(1, host.size() - 2) : host;
}

} // namespace

// Needs no DeviceService object, because serve() also hands this list to discovery. GetScopes
// sends it too, so what is announced and what is answered agree.
std::vector<std::string> DeviceService::scopes(const std::string& cameraName, const std::string& location)
{
    return {"onvif://www.onvif.org/Profile/Streaming", "onvif://www.onvif.org/type/video_encoder",
            "onvif://www.onvif.org/type/ptz", "onvif://www.onvif.org/name/" + escapedForUri(cameraName),
            "onvif://www.onvif.org/hardware/camsim", "onvif://www.onvif.org/location/" + escapedForUri(location)};
}

// The time sent is camsim's clock plus the shift of this camera's faults, so one camera can be
// wrong while others are right. BootTime gets only the offset between camsim's clock and the
// host's: with camsim's an hour ahead, a boot at 10:00 reads 11:00. Under ClockRule::Local the UTC
// element is left out, and a client must work from the local time and the zone.
void DeviceService::systemDateAndTime(pugi::xml_node body) const
{
    if (settings_.clockRule == ClockRule::Refuse)
        throw faults::actionNotSupported("GetSystemDateAndTime");
    const std::time_t now = std::chrono::system_clock::to_time_t(settings_.clock.now() + camera_.faults.clockShift());
    std::tm utc{};
    gmtime_r(&now, &utc);
    pugi::xml_node answer = append(append(body, "tds:GetSystemDateAndTimeResponse"), "tds:SystemDateAndTime");
    append(answer, "tt:DateTimeType", "Manual");
    append(answer, "tt:DaylightSavings", "false");
    append(append(answer, "tt:TimeZone"), "tt:TZ", "UTC0");
    // The zone is UTC, so the local time reads the same.
    if (settings_.clockRule != ClockRule::Local)
        appendDateTime(answer, "tt:UTCDateTime", utc);
    appendDateTime(answer, "tt:LocalDateTime", utc);
    // When the camera last booted, so a reboot shows from outside.
    pugi::xml_node boot = append(append(answer, "tt:Extension"), "BootTime",
                                 utcSecondsText(camera_.faults.bootTime()
                                                + (settings_.clock.now() - std::chrono::system_clock::now())));
    // The element has no prefix, so this default namespace marks it as camsim's own rather than
    // ONVIF's.
    boot.append_attribute("xmlns") = "urn:camsim";
}

// The request is first read into one flag per service and the reply written afterwards, so order
// and repetition do not matter: PTZ, Device, PTZ yields one Device, then one PTZ. An unknown
// category throws before anything is appended to the body.
void DeviceService::capabilitiesByCategory(const pugi::xml_node& request, pugi::xml_node body,
                                           const OnvifContext& context) const
{
    // Several categories may be asked for; none means all.
    bool device = false, events = false, imaging = false, media = false, ptz = false;
    bool any = false;
    for (const pugi::xml_node& node : request.children()) {
        if (localName(node) != "Category")
            continue;
        any = true;
        const std::string category = text(node);
        if (category == "All")
            device = events = imaging = media = ptz = true;
        else if (category == "Device")
            device = true;
        else if (category == "Events")
            events = true;
        else if (category == "Imaging")
            imaging = true;
        else if (category == "Media" && !settings_.media2Only)
            media = true;
        else if (category == "PTZ")
            ptz = true;
        else
            throw SoapFault(500, "env:Receiver", {"ter:ActionNotSupported", "ter:NoSuchService"},
                            "The camera has no " + category + " service");
    }
    if (!any)
        device = events = imaging = media = ptz = true;
    // "All", or no category, turns media on even when only Media2 is offered, and this drops it
    // again without a fault. Asking for Media by name has then already been refused above.
    media = media && !settings_.media2Only;
    // In the schema's order: Analytics, Device, Events, Imaging, Media, PTZ.
    pugi::xml_node answer = append(append(body, "tds:GetCapabilitiesResponse"), "tds:Capabilities");
    if (device) {
        pugi::xml_node node = append(answer, "tt:Device");
        append(node, "tt:XAddr", context.url(DeviceServicePath));
        pugi::xml_node system = append(node, "tt:System");
        // capabilities() sends these same facts as attributes, and services() repeats version
        // 2.20. A change here must be made there too, or clients get differing answers.
        append(system, "tt:DiscoveryResolve", "false");
        append(system, "tt:DiscoveryBye", "true");
        append(system, "tt:RemoteDiscovery", "false");
        append(system, "tt:SystemBackup", "false");
        append(system, "tt:SystemLogging", "false");
        append(system, "tt:FirmwareUpgrade", "false");
        pugi::xml_node versions = append(system, "tt:SupportedVersions");
        append(versions, "tt:Major", "2");
        append(versions, "tt:Minor", "20");
    }
    if (events) {
        pugi::xml_node node = append(answer, "tt:Events");
        append(node, "tt:XAddr", context.url(EventServicePath));
        append(node, "tt:WSSubscriptionPolicySupport", "false");
        append(node, "tt:WSPullPointSupport", "true");
        append(node, "tt:WSPausableSubscriptionManagerInterfaceSupport", "false");
    }
    if (imaging)
        append(append(answer, "tt:Imaging"), "tt:XAddr", context.url(ImagingServicePath));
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

void DeviceService::services(const pugi::xml_node& request, pugi::xml_node body, const OnvifContext& context) const
{
    // Read before the response element is made, so a fault leaves the body untouched.
    // Dereferencing include in the loop relies on the empty case having thrown.
    const auto include = parseBoolean(text(child(request, "IncludeCapability")));
    if (!include)
        throw faults::invalidArgument("ter:InvalidArgs", "IncludeCapability must be true or false");
    pugi::xml_node answer = append(body, "tds:GetServicesResponse");
    for (const ServiceEntry& entry : services_) {
        // An entry may have no service behind it; it is not listed, and the capabilities() call
        // below needs the pointer.
        if (!entry.service)
            continue;
        pugi::xml_node node = append(answer, "tds:Service");
        append(node, "tds:Namespace", entry.xmlNamespace);
        append(node, "tds:XAddr", context.url(entry.path));
        // The service fills the wrapper itself. The schema wants this element between XAddr and
        // Version, so it cannot move to the end.
        if (*include)
            entry.service->capabilities(append(node, "tds:Capabilities"));
        pugi::xml_node version = append(node, "tds:Version");
        append(version, "tt:Major", "2");
        append(version, "tt:Minor", "20");
    }
}

// Appends one element to whatever parent it is given; for GetServiceCapabilities, answer() passes
// the response element. NTP is a number of servers, hence 0 and not false.
void DeviceService::capabilities(pugi::xml_node parent) const
{
    pugi::xml_node capabilities = append(parent, "tds:Capabilities");
    pugi::xml_node network = append(capabilities, "tds:Network");
    network.append_attribute("IPFilter") = "false";
    network.append_attribute("ZeroConfiguration") = "false";
    network.append_attribute("IPVersion6") = "false";
    network.append_attribute("DynDNS") = "false";
    network.append_attribute("NTP") = "0";
    network.append_attribute("HostnameFromDHCP") = "false";
    pugi::xml_node security = append(capabilities, "tds:Security");
    security.append_attribute("TLS1.0") = "false";
    security.append_attribute("TLS1.1") = "false";
    security.append_attribute("TLS1.2") = "false";
    security.append_attribute("UsernameToken") = "true";
    security.append_attribute("HttpDigest") = "true";
    pugi::xml_node system = append(capabilities, "tds:System");
    system.append_attribute("DiscoveryResolve") = "false";
    system.append_attribute("DiscoveryBye") = "true";
    system.append_attribute("RemoteDiscovery") = "false";
    system.append_attribute("SystemBackup") = "false";
    system.append_attribute("SystemLogging") = "false";
    system.append_attribute("FirmwareUpgrade") = "false";
}

// Reports a single interface whose address is the host from the request's context, without looking
// at the machine's real interfaces.
void DeviceService::networkInterfaces(pugi::xml_node body, const OnvifContext& context) const
{
    pugi::xml_node interface = append(append(body, "tds:GetNetworkInterfacesResponse"), "tds:NetworkInterfaces");
    interface.append_attribute("token") = "eth0";
    append(interface, "tt:Enabled", "true");
    pugi::xml_node info = append(interface, "tt:Info");
    append(info, "tt:Name", "eth0");
    append(info, "tt:HwAddress", identity_.macAddress);
    append(info, "tt:MTU", "1500");
    const std::string address = bare(context.host);
    // A colon tells IPv6 from IPv4, which holds only while the host carries no port.
    const bool v6 = address.find(':') != std::string::npos;
    pugi::xml_node ip = append(interface, v6 ? "tt:IPv6" : "tt:IPv4");
    append(ip, "tt:Enabled", "true");
    // IPv6 names DHCP before the addresses, IPv4 after them.
    pugi::xml_node config = append(ip, "tt:Config");
    // The two schemas differ in type as well: DHCP is a named mode for IPv6 and a boolean for
    // IPv4.
    if (v6)
        append(config, "tt:DHCP", "Off");
    pugi::xml_node manual = append(config, "tt:Manual");
    append(manual, "tt:Address", address);
    append(manual, "tt:PrefixLength", v6 ? "128" : address.rfind("127.", 0) == 0 ? "8" : "24");
    if (!v6)
        append(config, "tt:DHCP", "false");
}

// Returns false for an operation it does not know, with the body left as it was. Names must match
// exactly, case included. A refused request leaves as an exception, not as false.
bool DeviceService::answer(const std::string& operation, const pugi::xml_node& request, pugi::xml_node body,
                           const OnvifContext& context)
{
    const std::string response = "tds:" + operation + "Response";
    if (operation == "GetSystemDateAndTime")
        systemDateAndTime(body);
    else if (operation == "GetCapabilities")
        capabilitiesByCategory(request, body, context);
    else if (operation == "GetServices")
        services(request, body, context);
    else if (operation == "GetServiceCapabilities")
        capabilities(append(body, response.c_str()));
    else if (operation == "GetDeviceInformation") {
        pugi::xml_node answer = append(body, response.c_str());
        append(answer, "tds:Manufacturer", "Orvane bench");
        append(answer, "tds:Model", "camsim");
        append(answer, "tds:FirmwareVersion", CAMSIM_VERSION);
        append(answer, "tds:SerialNumber", identity_.serialNumber);
        append(answer, "tds:HardwareId", "camsim");
    } else if (operation == "GetScopes") {
        pugi::xml_node answer = append(body, response.c_str());
        for (const std::string& scope : scopes(camera_.name, settings_.location)) {
            pugi::xml_node node = append(answer, "tds:Scopes");
            // Fixed tells a client that it cannot change or remove the scope.
            append(node, "tt:ScopeDef", "Fixed");
            append(node, "tt:ScopeItem", scope);
        }
    } else if (operation == "GetNetworkInterfaces")
        networkInterfaces(body, context);
    else if (operation == "GetHostname") {
        pugi::xml_node information = append(append(body, response.c_str()), "tds:HostnameInformation");
        append(information, "tt:FromDHCP", "false");
        append(information, "tt:Name", "camsim-" + std::to_string(camera_.number));
    } else if (operation == "GetDNS")
        append(append(append(body, response.c_str()), "tds:DNSInformation"), "tt:FromDHCP", "false");
    else if (operation == "GetNTP")
        append(append(append(body, response.c_str()), "tds:NTPInformation"), "tt:FromDHCP", "false");
    else if (operation == "GetWsdlUrl")
        append(append(body, response.c_str()), "tds:WsdlUrl", "http://www.onvif.org/ver10/device/wsdl/devicemgmt.wsdl");
    else if (operation == "GetEndpointReference")
        append(append(body, response.c_str()), "tds:GUID", identity_.endpointUuid);
    else
        return false;
    return true;
}

/*
 * Answers the media requests: profiles, video source, stream address and encoder settings.
 * MediaService::answer selects the branch by operation name; the require helpers turn a token into
 * an index or throw a fault, and the append helpers write the shared pieces of the answers.
 * Encoder settings live in the Camera, so a quality set here is seen by later answers and by the
 * frame source feeding the stream. Refusals are thrown as SoapFault and become the reply in
 * OnvifEndpoint.
 */
#include "MediaService.h"

#include "Camera.h"
#include "PtzService.h"
#include "SoapFault.h"
#include "SoapRequest.h"
#include "SoapResponse.h"
#include "NumberText.h"

namespace {

// Used both for the source itself and for the configuration that refers to it; the two must match
// for a client to connect them.
constexpr const char* SourceToken = "video_source";

// Resolves the request's ProfileToken. The returned index is valid for camera_.streams.profiles,
// so callers use it unchecked.
std::size_t requireProfile(const StreamSetup& streams, const pugi::xml_node& request)
{
    const std::string token = text(child(request, "ProfileToken"));
    const auto index = streams.profileIndex(token);
    if (!index)
        throw faults::invalidArgument("ter:NoProfile", "no profile \"" + token + "\"");
    return *index;
}

// Takes the token rather than the request, because one caller finds it in an element and the other
// in an attribute.
std::size_t requireEncoder(const StreamSetup& streams, const std::string& token)
{
    if (const auto index = streams.encoderIndex(token))
        return *index;
    throw faults::invalidArgument("ter:NoConfig", "no encoder configuration \"" + token + "\"");
}

void appendResolution(pugi::xml_node parent, int width, int height)
{
    pugi::xml_node resolution = append(parent, "tt:Resolution");
    append(resolution, "tt:Width", std::to_string(width));
    append(resolution, "tt:Height", std::to_string(height));
}

// The profiles share a single source configuration under one token, which is why its use count is
// ProfileCount. Callers must pass the same profile each time, or one token would describe
// different bounds.
void appendSourceConfiguration(pugi::xml_node parent, const StreamProfile& source)
{
    pugi::xml_node configuration = append(parent, "tt:VideoSourceConfiguration");
    configuration.append_attribute("token") = "video_source_config";
    append(configuration, "tt:Name", "Video source");
    append(configuration, "tt:UseCount", std::to_string(ProfileCount));
    append(configuration, "tt:SourceToken", SourceToken);
    pugi::xml_node bounds = append(configuration, "tt:Bounds");
    bounds.append_attribute("x") = 0;
    bounds.append_attribute("y") = 0;
    bounds.append_attribute("width") = source.width;
    bounds.append_attribute("height") = source.height;
}

} // namespace

// Writes the current settings of one encoder. The element name is a parameter because the same
// content appears as tt:VideoEncoderConfiguration inside a profile and as trt:Configuration when
// asked for alone. The index must already be checked.
void MediaService::appendEncoderConfiguration(pugi::xml_node parent, const char* name, std::size_t index) const
{
    const StreamProfile& profile = camera_.streams.profiles[index];
    pugi::xml_node configuration = append(parent, name);
    configuration.append_attribute("token") = profile.encoderToken;
    append(configuration, "tt:Name", std::string(profile.name) + " encoder");
    append(configuration, "tt:UseCount", "1");
    append(configuration, "tt:Encoding", camera_.streams.encodingName());
    appendResolution(configuration, profile.width, profile.height);
    // Quality and bit rate are read from the live settings, unlike size and frame rate, which are
    // fixed by the profile.
    append(configuration, "tt:Quality", shortestText(camera_.encoders.quality(index)));
    pugi::xml_node rate = append(configuration, "tt:RateControl");
    append(rate, "tt:FrameRateLimit", std::to_string(profile.fps));
    append(rate, "tt:EncodingInterval", "1");
    append(rate, "tt:BitrateLimit", std::to_string(camera_.encoders.bitrateKbps(index)));
    pugi::xml_node h264 = append(configuration, "tt:H264");
    // The group length is counted in frames, so giving it the frame rate describes one key frame
    // per second: 25 at 25 frames per second.
    append(h264, "tt:GovLength", std::to_string(profile.fps));
    append(h264, "tt:H264Profile", "Baseline");
    // The zero address and port stand for no multicast, in line with the RTPMulticast flag of the
    // device service.
    pugi::xml_node multicast = append(configuration, "tt:Multicast");
    pugi::xml_node address = append(multicast, "tt:Address");
    append(address, "tt:Type", "IPv4");
    append(address, "tt:IPv4Address", "0.0.0.0");
    append(multicast, "tt:Port", "0");
    append(multicast, "tt:TTL", "0");
    append(multicast, "tt:AutoStart", "false");
    append(configuration, "tt:SessionTimeout", "PT60S");
}

// All checks come before the one assignment at the end, so a refused request leaves the encoder as
// it was. An absent Encoding or Resolution is not an error: only a value that is present and
// differs from the camera's own is refused.
void MediaService::setEncoderConfiguration(const pugi::xml_node& request)
{
    const pugi::xml_node configuration = child(request, "Configuration");
    const std::size_t index = requireEncoder(camera_.streams, attribute(configuration, "token").value());
    const StreamProfile& profile = camera_.streams.profiles[index];
    // Only the quality can change; what the camera cannot do is refused
    // rather than ignored, so a client is not led to think it took.
    if (const pugi::xml_node encoding = child(configuration, "Encoding");
        encoding && text(encoding) != camera_.streams.encodingName())
        throw faults::invalidArgument("ter:ConfigModify",
                                      std::string("the camera encodes ") + camera_.streams.encodingName() + " only");
    // Width and height are compared as text, so another spelling of the same number, such as
    // "0720" for "720", counts as different.
    if (const pugi::xml_node resolution = child(configuration, "Resolution");
        resolution
        && (text(child(resolution, "Width")) != std::to_string(profile.width)
            || text(child(resolution, "Height")) != std::to_string(profile.height)))
        throw faults::invalidArgument("ter:ConfigModify", "the resolution of " + std::string(profile.token)
                                                              + " is fixed");
    // A request without a quality succeeds and changes nothing.
    const pugi::xml_node qualityNode = child(configuration, "Quality");
    if (!qualityNode)
        return;
    const auto quality = parseNumber(text(qualityNode));
    // Text that is no number is refused with the same message as a number out of range. Both
    // limits are themselves allowed.
    if (!quality || *quality < LowestQuality || *quality > HighestQuality)
        throw faults::invalidArgument("ter:ConfigModify", "Quality must lie within " + shortestText(LowestQuality)
                                                              + " and " + shortestText(HighestQuality));
    // FrameSource reads the bit rate before each frame, so a running stream follows without being
    // restarted.
    camera_.encoders.setQuality(index, *quality);
}

// Returns false for an operation it does not know and leaves the body untouched. A fault thrown
// halfway does no harm to the reply, as the endpoint builds the fault in an envelope of its own.
bool MediaService::answer(const std::string& operation, const pugi::xml_node& request, pugi::xml_node body,
                          const OnvifContext& context)
{
    // Built from the operation name for all branches: GetProfiles gives trt:GetProfilesResponse.
    const std::string response = "trt:" + operation + "Response";
    if (operation == "GetProfiles") {
        pugi::xml_node answer = append(body, response.c_str());
        for (std::size_t i = 0; i < ProfileCount; ++i) {
            pugi::xml_node profile = append(answer, "trt:Profiles");
            profile.append_attribute("token") = camera_.streams.profiles[i].token;
            profile.append_attribute("fixed") = "true";
            append(profile, "tt:Name", camera_.streams.profiles[i].name);
            // Always the first profile, whatever i is, so that the shared source configuration has
            // the same bounds in each profile.
            appendSourceConfiguration(profile, camera_.streams.profiles[0]);
            appendEncoderConfiguration(profile, "tt:VideoEncoderConfiguration", i);
            appendPtzConfiguration(profile, "tt:PTZConfiguration");
        }
    } else if (operation == "GetVideoSources") {
        pugi::xml_node source = append(append(body, response.c_str()), "trt:VideoSources");
        source.append_attribute("token") = SourceToken;
        const StreamProfile& main = camera_.streams.profiles[0];
        append(source, "tt:Framerate", std::to_string(main.fps));
        appendResolution(source, main.width, main.height);
    } else if (operation == "GetStreamUri") {
        const std::size_t index = requireProfile(camera_.streams, request);
        const pugi::xml_node setup = child(request, "StreamSetup");
        const std::string stream = text(child(setup, "Stream"));
        const std::string protocol = text(child(child(setup, "Transport"), "Protocol"));
        // The profile has been checked by now, so a request wrong in both ways reports the
        // profile. The three transports lead to the same address; which one carries the stream is
        // settled later between client and RTSP server.
        if (stream != "RTP-Unicast" || (protocol != "RTSP" && protocol != "UDP" && protocol != "TCP"))
            throw faults::invalidArgument("ter:InvalidStreamSetup",
                                          "the camera streams RTP-Unicast over RTSP, UDP or TCP only");
        pugi::xml_node uri = append(append(body, response.c_str()), "trt:MediaUri");
        append(uri, "tt:Uri", "rtsp://" + context.host + ":" + std::to_string(rtspPort_)
                                  + camera_.streamPath(camera_.streams.profiles[index]));
        append(uri, "tt:InvalidAfterConnect", "false");
        append(uri, "tt:InvalidAfterReboot", "false");
        // A zero timeout, together with the two false flags above, tells the client that the
        // address does not expire.
        append(uri, "tt:Timeout", "PT0S");
    } else if (operation == "GetVideoEncoderConfiguration") {
        const std::size_t index = requireEncoder(camera_.streams, text(child(request, "ConfigurationToken")));
        appendEncoderConfiguration(append(body, response.c_str()), "trt:Configuration", index);
    } else if (operation == "SetVideoEncoderConfiguration") {
        // Must run before the empty response is written, since it throws when the change is
        // refused.
        setEncoderConfiguration(request);
        append(body, response.c_str());
    } else
        return false;
    return true;
}

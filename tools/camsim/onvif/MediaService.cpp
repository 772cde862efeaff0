/*
 * Answers the trt operations on profiles, video source, encoder configurations and addresses, and
 * holds the media functions that Media2Service shares. Profile 0 is the main stream and also
 * stands for the video source. One index serves a profile, its encoder configuration and its entry
 * in camera_.encoders, so a token is first turned into an index and the rest is looked up by it.
 * The only state a request changes here is an encoder's quality, which later answers read back.
 * Bad tokens or values are thrown as faults for the caller to turn into an answer.
 */
#include "MediaService.h"

#include "Camera.h"
#include "PtzService.h"
#include "SoapFault.h"
#include "SoapRequest.h"
#include "SoapResponse.h"
#include "NumberText.h"

namespace {

// Gives the index that goes with an encoder token. Callers use it for streams.profiles and
// camera_.encoders alike, so encoders and profiles must keep matching positions; an unknown token
// is a fault, never a default.
std::size_t requireEncoder(const StreamSetup& streams, const std::string& token)
{
    if (const auto index = streams.encoderIndex(token))
        return *index;
    throw faults::invalidArgument("ter:NoConfig", "no encoder configuration \"" + token + "\"");
}

void appendResolution(pugi::xml_node parent, const char* name, int width, int height)
{
    pugi::xml_node resolution = append(parent, name);
    append(resolution, "tt:Width", std::to_string(width));
    append(resolution, "tt:Height", std::to_string(height));
}

// Equal ends are how a fixed value is announced, as GetVideoEncoderConfigurationOptions does for
// the frame rate.
void appendRange(pugi::xml_node parent, const char* name, const std::string& lowest, const std::string& highest)
{
    pugi::xml_node range = append(parent, name);
    append(range, "tt:Min", lowest);
    append(range, "tt:Max", highest);
}

} // namespace

namespace media {

std::size_t requireProfile(const StreamSetup& streams, const pugi::xml_node& request, const char* element)
{
    const std::string token = text(child(request, element));
    const auto index = streams.profileIndex(token);
    if (!index)
        throw faults::invalidArgument("ter:NoProfile", "no profile \"" + token + "\"");
    return *index;
}

void fillSourceConfiguration(pugi::xml_node configuration, const StreamSetup& streams)
{
    // The token is a constant because one source configuration is shared by all profiles; the use
    // count below is therefore ProfileCount.
    configuration.append_attribute("token") = SourceConfigurationToken;
    append(configuration, "tt:Name", "Video source");
    append(configuration, "tt:UseCount", std::to_string(ProfileCount));
    append(configuration, "tt:SourceToken", SourceToken);
    pugi::xml_node bounds = append(configuration, "tt:Bounds");
    bounds.append_attribute("x") = 0;
    bounds.append_attribute("y") = 0;
    // The source is the main profile's picture.
    bounds.append_attribute("width") = streams.profiles[0].width;
    bounds.append_attribute("height") = streams.profiles[0].height;
}

// The profile index must be valid already, as requireProfile leaves it: nothing is checked here.
std::string streamUri(const Camera& camera, std::size_t profile, const std::string& host, int rtspPort, bool http)
{
    // The RTSP server takes RTSP tunnelled in HTTP on its own port.
    return std::string(http ? "http" : "rtsp") + "://" + host + ":" + std::to_string(rtspPort)
        + camera.streamPath(camera.streams.profiles[profile]);
}

std::string snapshotUri(const StreamSetup& streams, std::size_t profile, const OnvifContext& context)
{
    // Uses the port of the ONVIF server, not the RTSP one: OnvifEndpoint::snapshot serves this
    // path by cutting off SnapshotPathPrefix and looking up the rest as a profile token, so the
    // two must change together.
    return "http://" + context.mediaHost + ":" + std::to_string(context.port) + SnapshotPathPrefix
        + streams.profiles[profile].token;
}

void appendMediaUri(pugi::xml_node parent, const char* name, const std::string& uri)
{
    pugi::xml_node node = append(parent, name);
    append(node, "tt:Uri", uri);
    // With both flags false, a Timeout of PT0S means that the address does not expire.
    append(node, "tt:InvalidAfterConnect", "false");
    append(node, "tt:InvalidAfterReboot", "false");
    append(node, "tt:Timeout", "PT0S");
}

} // namespace media

void MediaService::appendEncoderConfiguration(pugi::xml_node parent, const char* name, std::size_t index) const
{
    const StreamProfile& profile = camera_.streams.profiles[index];
    pugi::xml_node configuration = append(parent, name);
    configuration.append_attribute("token") = profile.encoderToken;
    append(configuration, "tt:Name", std::string(profile.name) + " encoder");
    // Each profile has an encoder of its own, hence one user, where the shared source
    // configuration counts every profile.
    append(configuration, "tt:UseCount", "1");
    append(configuration, "tt:Encoding", camera_.streams.encodingName());
    appendResolution(configuration, "tt:Resolution", profile.width, profile.height);
    append(configuration, "tt:Quality", shortestText(camera_.encoders.quality(index)));
    pugi::xml_node rate = append(configuration, "tt:RateControl");
    append(rate, "tt:FrameRateLimit", std::to_string(profile.fps));
    append(rate, "tt:EncodingInterval", "1");
    append(rate, "tt:BitrateLimit", std::to_string(camera_.encoders.bitrateKbps(index)));
    pugi::xml_node h264 = append(configuration, "tt:H264");
    // One key frame a second: the length in frames equals the frame rate, so 15 fps gives 15.
    append(h264, "tt:GovLength", std::to_string(profile.fps));
    append(h264, "tt:H264Profile", "Baseline");
    // There is no multicast to describe (GetStreamUri refuses it), so the block carries a zero
    // address, port 0 and no automatic start.
    pugi::xml_node multicast = append(configuration, "tt:Multicast");
    pugi::xml_node address = append(multicast, "tt:Address");
    append(address, "tt:Type", "IPv4");
    append(address, "tt:IPv4Address", "0.0.0.0");
    append(multicast, "tt:Port", "0");
    append(multicast, "tt:TTL", "0");
    append(multicast, "tt:AutoStart", "false");
    append(configuration, "tt:SessionTimeout", "PT60S");
}

// Makes its checks before it stores, so a refused request leaves the quality as it was. Encoding
// and Resolution may be left out or repeat what the camera already does: for a profile of 640 by
// 480, a Resolution of 640 by 480 passes and 640 by 360 is a fault.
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
    // Compared as text, not as numbers: a Width of 0640 does not match 640.
    if (const pugi::xml_node resolution = child(configuration, "Resolution");
        resolution
        && (text(child(resolution, "Width")) != std::to_string(profile.width)
            || text(child(resolution, "Height")) != std::to_string(profile.height)))
        throw faults::invalidArgument("ter:ConfigModify", "the resolution of " + std::string(profile.token)
                                                              + " is fixed");
    const pugi::xml_node qualityNode = child(configuration, "Quality");
    // No Quality means nothing to change; the client still gets an ordinary response.
    if (!qualityNode)
        return;
    const auto quality = parseNumber(text(qualityNode));
    // The ends themselves are allowed, and text that is no number gets the same fault as a value
    // out of range.
    if (!quality || *quality < LowestQuality || *quality > HighestQuality)
        throw faults::invalidArgument("ter:ConfigModify", "Quality must lie within " + shortestText(LowestQuality)
                                                              + " and " + shortestText(HighestQuality));
    camera_.encoders.setQuality(index, *quality);
}

// The name differs by caller: GetProfiles writes trt:Profiles once per profile, GetProfile a
// single trt:Profile. Of the three configurations only the encoder's depends on the index.
void MediaService::appendProfile(pugi::xml_node parent, const char* name, std::size_t index) const
{
    pugi::xml_node profile = append(parent, name);
    profile.append_attribute("token") = camera_.streams.profiles[index].token;
    profile.append_attribute("fixed") = "true";
    append(profile, "tt:Name", camera_.streams.profiles[index].name);
    media::fillSourceConfiguration(append(profile, "tt:VideoSourceConfiguration"), camera_.streams);
    appendEncoderConfiguration(profile, "tt:VideoEncoderConfiguration", index);
    appendPtzConfiguration(profile, "tt:PTZConfiguration");
}

void MediaService::capabilities(pugi::xml_node parent) const
{
    pugi::xml_node capabilities = append(parent, "trt:Capabilities");
    capabilities.append_attribute("SnapshotUri") = "true";
    capabilities.append_attribute("Rotation") = "false";
    capabilities.append_attribute("VideoSourceMode") = "false";
    capabilities.append_attribute("OSD") = "false";
    append(capabilities, "trt:ProfileCapabilities").append_attribute("MaximumNumberOfProfiles") =
        static_cast<unsigned>(ProfileCount);
    pugi::xml_node streaming = append(capabilities, "trt:StreamingCapabilities");
    streaming.append_attribute("RTPMulticast") = "false";
    streaming.append_attribute("RTP_TCP") = "true";
    streaming.append_attribute("RTP_RTSP_TCP") = "true";
    streaming.append_attribute("NonAggregateControl") = "false";
    streaming.append_attribute("NoRTSPStreaming") = "false";
}

bool MediaService::answer(const std::string& operation, const pugi::xml_node& request, pugi::xml_node body,
                          const OnvifContext& context)
{
    // The name follows the request's, so GetProfile is answered by trt:GetProfileResponse. It is
    // appended only inside a branch, so a return of false leaves body untouched for the caller.
    const std::string response = "trt:" + operation + "Response";
    if (operation == "GetProfiles") {
        pugi::xml_node answer = append(body, response.c_str());
        for (std::size_t i = 0; i < ProfileCount; ++i)
            appendProfile(answer, "trt:Profiles", i);
    } else if (operation == "GetProfile")
        appendProfile(append(body, response.c_str()), "trt:Profile", media::requireProfile(camera_.streams, request));
    else if (operation == "GetVideoSources") {
        pugi::xml_node source = append(append(body, response.c_str()), "trt:VideoSources");
        source.append_attribute("token") = media::SourceToken;
        // The source is described by the main profile, which keeps this size equal to the bounds
        // in fillSourceConfiguration.
        const StreamProfile& main = camera_.streams.profiles[0];
        append(source, "tt:Framerate", std::to_string(main.fps));
        appendResolution(source, "tt:Resolution", main.width, main.height);
    } else if (operation == "GetVideoSourceConfigurations")
        media::fillSourceConfiguration(append(append(body, response.c_str()), "trt:Configurations"), camera_.streams);
    else if (operation == "GetVideoEncoderConfigurations") {
        pugi::xml_node answer = append(body, response.c_str());
        for (std::size_t i = 0; i < ProfileCount; ++i)
            appendEncoderConfiguration(answer, "trt:Configurations", i);
    } else if (operation == "GetVideoEncoderConfigurationOptions") {
        // For one configuration or one profile's; the main stream's otherwise.
        std::size_t index = 0;
        // A ConfigurationToken wins when both are given, and a token that names nothing is a fault
        // instead of falling back to index 0.
        if (const pugi::xml_node token = child(request, "ConfigurationToken"))
            index = requireEncoder(camera_.streams, text(token));
        else if (child(request, "ProfileToken"))
            index = media::requireProfile(camera_.streams, request);
        const StreamProfile& profile = camera_.streams.profiles[index];
        pugi::xml_node options = append(append(body, response.c_str()), "trt:Options");
        appendRange(options, "tt:QualityRange", shortestText(LowestQuality), shortestText(HighestQuality));
        pugi::xml_node h264 = append(options, "tt:H264");
        appendResolution(h264, "tt:ResolutionsAvailable", profile.width, profile.height);
        // Lowest equals highest because the rate is fixed: at 25 fps the range is 25 to 25. Only
        // the quality above has room to move.
        appendRange(h264, "tt:GovLengthRange", std::to_string(profile.fps), std::to_string(profile.fps));
        appendRange(h264, "tt:FrameRateRange", std::to_string(profile.fps), std::to_string(profile.fps));
        appendRange(h264, "tt:EncodingIntervalRange", "1", "1");
        append(h264, "tt:H264ProfilesSupported", "Baseline");
    } else if (operation == "GetStreamUri") {
        // The profile is checked before the transport, so a request wrong in both gets
        // ter:NoProfile.
        const std::size_t index = media::requireProfile(camera_.streams, request);
        const pugi::xml_node setup = child(request, "StreamSetup");
        const std::string stream = text(child(setup, "Stream"));
        const std::string protocol = text(child(child(setup, "Transport"), "Protocol"));
        // UDP, RTSP and TCP are all RTSP's address: the client picks the
        // transport in SETUP. HTTP is RTSP tunnelled in HTTP.
        if (stream != "RTP-Unicast" || (protocol != "RTSP" && protocol != "UDP" && protocol != "TCP" && protocol != "HTTP"))
            throw faults::invalidArgument("ter:InvalidStreamSetup",
                                          "the camera streams RTP-Unicast over UDP, RTSP or HTTP only");
        media::appendMediaUri(append(body, response.c_str()), "trt:MediaUri",
                              media::streamUri(camera_, index, context.mediaHost, rtspPort_, protocol == "HTTP"));
    } else if (operation == "GetSnapshotUri")
        media::appendMediaUri(append(body, response.c_str()), "trt:MediaUri",
                              media::snapshotUri(camera_.streams, media::requireProfile(camera_.streams, request),
                                                 context));
    else if (operation == "GetVideoEncoderConfiguration") {
        const std::size_t index = requireEncoder(camera_.streams, text(child(request, "ConfigurationToken")));
        appendEncoderConfiguration(append(body, response.c_str()), "trt:Configuration", index);
    } else if (operation == "SetVideoEncoderConfiguration") {
        // Throws on refusal, so the empty response below is written only for a request that was
        // accepted.
        setEncoderConfiguration(request);
        append(body, response.c_str());
    } else if (operation == "GetServiceCapabilities")
        capabilities(append(body, response.c_str()));
    else
        return false;
    return true;
}

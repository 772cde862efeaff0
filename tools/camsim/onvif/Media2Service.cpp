/*
 * Writes the tr2 answers: profiles, stream and snapshot addresses, and capabilities. Nothing is
 * stored here; sizes and tokens come from camera_.streams, quality and bit rate from
 * camera_.encoders at the time of the request, so a quality set through MediaService shows in the
 * next answer. Address building, token checks and the source configuration are shared with
 * MediaService through the media namespace. Bad requests are thrown as faults, and answer returns
 * false for an operation it does not know.
 */
#include "Media2Service.h"

#include "Camera.h"
#include "MediaService.h"
#include "NumberText.h"
#include "PtzService.h"
#include "SoapFault.h"
#include "SoapRequest.h"
#include "SoapResponse.h"

void Media2Service::appendProfile(pugi::xml_node parent, std::size_t index, bool configurations) const
{
    const StreamProfile& stream = camera_.streams.profiles[index];
    pugi::xml_node profile = append(parent, "tr2:Profiles");
    profile.append_attribute("token") = stream.token;
    profile.append_attribute("fixed") = "true";
    append(profile, "tr2:Name", stream.name);
    // Without configurations a profile is just its token, the fixed mark and its name.
    if (!configurations)
        return;
    // In the schema's order: VideoSource, AudioSource, VideoEncoder, ..., PTZ.
    pugi::xml_node set = append(profile, "tr2:Configurations");
    media::fillSourceConfiguration(append(set, "tr2:VideoSource"), camera_.streams);
    pugi::xml_node encoder = append(set, "tr2:VideoEncoder");
    encoder.append_attribute("token") = stream.encoderToken;
    // The group of pictures is as long as the frame rate, which makes one key frame a second: at
    // 25 fps, a GovLength of 25.
    encoder.append_attribute("GovLength") = stream.fps;
    encoder.append_attribute("Profile") = "Baseline";
    append(encoder, "tt:Name", std::string(stream.name) + " encoder");
    append(encoder, "tt:UseCount", "1");
    append(encoder, "tt:Encoding", camera_.streams.encodingName());
    pugi::xml_node resolution = append(encoder, "tt:Resolution");
    append(resolution, "tt:Width", std::to_string(stream.width));
    append(resolution, "tt:Height", std::to_string(stream.height));
    pugi::xml_node rate = append(encoder, "tt:RateControl");
    rate.append_attribute("ConstantBitRate") = "false";
    append(rate, "tt:FrameRateLimit", std::to_string(stream.fps));
    append(rate, "tt:BitrateLimit", std::to_string(camera_.encoders.bitrateKbps(index)));
    append(encoder, "tt:Quality", shortestText(camera_.encoders.quality(index)));
    appendPtzConfiguration(set, "tr2:PTZ");
}

void Media2Service::capabilities(pugi::xml_node parent) const
{
    pugi::xml_node capabilities = append(parent, "tr2:Capabilities");
    capabilities.append_attribute("SnapshotUri") = "true";
    capabilities.append_attribute("Rotation") = "false";
    capabilities.append_attribute("VideoSourceMode") = "false";
    capabilities.append_attribute("OSD") = "false";
    pugi::xml_node profiles = append(capabilities, "tr2:ProfileCapabilities");
    profiles.append_attribute("MaximumNumberOfProfiles") = static_cast<unsigned>(ProfileCount);
    profiles.append_attribute("ConfigurationsSupported") = "VideoSource VideoEncoder PTZ";
    pugi::xml_node streaming = append(capabilities, "tr2:StreamingCapabilities");
    streaming.append_attribute("RTSPStreaming") = "true";
    streaming.append_attribute("RTPMulticast") = "false";
    streaming.append_attribute("RTP_RTSP_TCP") = "true";
    streaming.append_attribute("NonAggregateControl") = "false";
    streaming.append_attribute("AutoStartMulticast") = "false";
}

bool Media2Service::answer(const std::string& operation, const pugi::xml_node& request, pugi::xml_node body,
                           const OnvifContext& context)
{
    const std::string response = "tr2:" + operation + "Response";
    if (operation == "GetProfiles") {
        // One profile when a Token is named; configurations when any Type is.
        bool configurations = false;
        // Only the presence of a Type counts, not its text: a request for VideoEncoder alone still
        // gets the source, encoder and PTZ configurations.
        for (const pugi::xml_node& node : request.children())
            configurations = configurations || localName(node) == "Type";
        pugi::xml_node answer = append(body, response.c_str());
        // A token that names no profile throws here with the response element already in body;
        // OnvifEndpoint then builds the fault as a new response and drops this one.
        if (child(request, "Token"))
            appendProfile(answer, media::requireProfile(camera_.streams, request, "Token"), configurations);
        else
            for (std::size_t i = 0; i < ProfileCount; ++i)
                appendProfile(answer, i, configurations);
    } else if (operation == "GetStreamUri") {
        const std::size_t index = media::requireProfile(camera_.streams, request);
        // The three names lead to the same host and port; only RtspOverHttp changes the scheme,
        // from rtsp to http. The match is exact, so rtsp in small letters is refused.
        const std::string protocol = text(child(request, "Protocol"));
        if (protocol != "RtspUnicast" && protocol != "RTSP" && protocol != "RtspOverHttp")
            throw faults::invalidArgument("ter:InvalidStreamSetup",
                                          "the camera streams by RtspUnicast, RTSP or RtspOverHttp only");
        append(append(body, response.c_str()), "tr2:Uri",
               media::streamUri(camera_, index, context.mediaHost, rtspPort_, protocol == "RtspOverHttp"));
    } else if (operation == "GetSnapshotUri")
        append(append(body, response.c_str()), "tr2:Uri", media::snapshotUri(camera_.streams, media::requireProfile(camera_.streams, request), context));
    else if (operation == "GetServiceCapabilities")
        capabilities(append(body, response.c_str()));
    else
        return false;
    return true;
}

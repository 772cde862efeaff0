#pragma once
#include "OnvifService.h"

#include <cstddef>
#include <string>

struct Camera;
struct StreamSetup;

// The media service: the two profiles, the video source, the stream and
// snapshot addresses and the encoder settings (the quality sets the bit rate).
class MediaService : public OnvifService {
public:
    MediaService(Camera& camera, int rtspPort) : camera_(camera), rtspPort_(rtspPort) {}
    bool answer(const std::string& operation, const pugi::xml_node& request, pugi::xml_node body,
                const OnvifContext& context) override;
    void capabilities(pugi::xml_node parent) const override;

private:
    void appendProfile(pugi::xml_node parent, const char* name, std::size_t index) const;
    void appendEncoderConfiguration(pugi::xml_node parent, const char* name, std::size_t profile) const;
    void setEncoderConfiguration(const pugi::xml_node& request);

    Camera& camera_;
    const int rtspPort_;
};

// What the media services of both versions share.
namespace media {

inline constexpr const char* SourceToken = "video_source";
inline constexpr const char* SourceConfigurationToken = "video_source_config";

// The index of the profile the request's ProfileToken (or `element`) names;
// a fault for any other.
std::size_t requireProfile(const StreamSetup& streams, const pugi::xml_node& request,
                           const char* element = "ProfileToken");
// The video source configuration's content, into `configuration`.
void fillSourceConfiguration(pugi::xml_node configuration, const StreamSetup& streams);
// rtsp://HOST:RTSPPORT/cameraK/profile, or http:// there for RTSP tunnelled in HTTP.
std::string streamUri(const Camera& camera, std::size_t profile, const std::string& host, int rtspPort, bool http);
// http://HOST:ONVIFPORT/camsim/snapshot/profile
std::string snapshotUri(const StreamSetup& streams, std::size_t profile, const OnvifContext& context);
// tt:MediaUri's content, as both versions of GetStreamUri and GetSnapshotUri write it.
void appendMediaUri(pugi::xml_node parent, const char* name, const std::string& uri);

} // namespace media

#pragma once
#include "OnvifService.h"

struct Camera;

// The media service: the two profiles, the video source, the stream
// addresses and the encoder settings (the quality sets the bit rate).
class MediaService : public OnvifService {
public:
    MediaService(Camera& camera, int rtspPort) : camera_(camera), rtspPort_(rtspPort) {}
    bool answer(const std::string& operation, const pugi::xml_node& request, pugi::xml_node body,
                const OnvifContext& context) override;

private:
    void appendEncoderConfiguration(pugi::xml_node parent, const char* name, std::size_t profile) const;
    void setEncoderConfiguration(const pugi::xml_node& request);

    Camera& camera_;
    const int rtspPort_;
};

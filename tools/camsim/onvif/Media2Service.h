#pragma once
#include "OnvifService.h"

#include <cstddef>

struct Camera;

// The media service of the newer version: the same two profiles with their
// configurations, and their stream and snapshot addresses.
class Media2Service : public OnvifService {
public:
    Media2Service(Camera& camera, int rtspPort) : camera_(camera), rtspPort_(rtspPort) {}
    bool answer(const std::string& operation, const pugi::xml_node& request, pugi::xml_node body,
                const OnvifContext& context) override;
    void capabilities(pugi::xml_node parent) const override;

private:
    void appendProfile(pugi::xml_node parent, std::size_t index, bool configurations) const;

    Camera& camera_;
    const int rtspPort_;
};

#pragma once
#include "SnapshotSource.h"

struct Camera;
class Scene;

// JPEG pictures of one camera's view, drawn by the same renderer as its
// streams at the profile's size, as the head points now, and encoded with
// libjpeg-turbo straight from the planar picture. A 640x480 picture takes a
// few milliseconds, so it is made on the main context, in place (a camera's
// first picture also draws its scene, once).
class SnapshotEncoder : public SnapshotSource {
public:
    static constexpr int Quality = 85;

    // `scene` gives the camera's scene, drawn when first asked for.
    SnapshotEncoder(Camera& camera, std::function<const Scene&()> scene) : camera_(camera), scene_(std::move(scene)) {}
    void take(std::size_t profile, std::function<void(std::string jpeg)> done) override;
    // The JPEG of the view at the profile's size; empty when encoding failed.
    std::string encode(std::size_t profile);

private:
    Camera& camera_;
    const std::function<const Scene&()> scene_;
};

/*
 * Draws one still of a camera's view and compresses its three planes to JPEG in memory; take
 * passes the bytes from encode to a callback.
 */
#include "SnapshotEncoder.h"

#include "Camera.h"
#include "FrameRenderer.h"

#include <turbojpeg.h>

#include <ctime>
#include <memory>

namespace {

struct TurboJpegFree {
    void operator()(void* handle) const { tjDestroy(handle); }
};

} // namespace

std::string SnapshotEncoder::encode(std::size_t index)
{
    // `index` must be below StreamProfiles.size(), as this access does not check it.
    const StreamProfile& profile = StreamProfiles[index];
    FrameRenderer renderer(scene_(), camera_.name, profile.width, profile.height);
    const I420Image& picture = renderer.render(camera_.ptz.position(), std::time(nullptr), 0);

    const std::unique_ptr<void, TurboJpegFree> compressor(tjInitCompress());
    if (!compressor)
        return {};
    const unsigned char* planes[3] = {picture.y(), picture.u(), picture.v()};
    // Chroma has half the width: a 640-pixel picture gives strides 640, 320 and 320.
    const int strides[3] = {picture.width(), picture.width() / 2, picture.width() / 2};
    // Null and size 0 let libjpeg-turbo allocate the output, so tjFree has to release it, after a
    // failure too.
    unsigned char* jpeg = nullptr;
    unsigned long size = 0;
    const int failed = tjCompressFromYUVPlanes(compressor.get(), planes, picture.width(), strides, picture.height(),
                                               TJSAMP_420, &jpeg, &size, Quality, TJFLAG_FASTDCT);
    std::string bytes;
    if (failed == 0)
        bytes.assign(reinterpret_cast<const char*>(jpeg), size);
    tjFree(jpeg);
    return bytes;
}

void SnapshotEncoder::take(std::size_t profile, std::function<void(std::string jpeg)> done)
{
    // `done` runs before take returns, with an empty string when encoding failed.
    done(encode(profile));
}

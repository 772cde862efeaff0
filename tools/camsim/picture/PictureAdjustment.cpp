/*
 * Works the settings out once into two tables and a filter strength, which leaves apply() only
 * lookups and a little integer arithmetic for each pixel. Sharpening reads the unchanged luma, and
 * its result then goes through the luma table. The two pictures must not share memory, since the
 * filter looks back at the pixel to the left.
 */
#include "PictureAdjustment.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

std::uint8_t byte(double value)
{
    return static_cast<std::uint8_t>(std::clamp(std::lround(value), 0L, 255L));
}

} // namespace

bool sameImaging(const ImagingValues& a, const ImagingValues& b)
{
    return a.brightness == b.brightness && a.contrast == b.contrast && a.saturation == b.saturation
        && a.sharpness == b.sharpness;
}

PictureAdjustment::PictureAdjustment(const ImagingValues& values)
    : values_(values), neutral_(sameImaging(values, ImagingValues{})),
      sharpen_(static_cast<int>(std::lround((values.sharpness - 50) * 64 / 50)))
{
    // Brightness moves the luma by up to 100 steps either way; contrast
    // scales it about mid-grey from flat (0) to four times (100);
    // saturation scales the chroma about neutral from grey (0) to twice (100).
    const double offset = (values.brightness - 50) * 2;
    // The power alone would still give a quarter at contrast 0; the last factor makes it flat.
    // Contrast 75 with brightness 60 gives gain 2 and offset 20, so level 100 becomes 128 - 56 +
    // 20 = 92.
    const double gain = std::pow(4.0, (values.contrast - 50) / 50) * (values.contrast > 0 ? 1 : 0);
    const double colourGain = values.saturation / 50;
    for (int level = 0; level < 256; ++level) {
        luma_[level] = byte(128 + (level - 128) * gain + offset);
        chroma_[level] = byte(128 + (level - 128) * colourGain);
    }
}

void PictureAdjustment::apply(const I420Image& from, I420Image& to) const
{
    const int width = from.width(), height = from.height();
    const std::uint8_t* fromY = from.y();
    std::uint8_t* toY = to.y();
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* in = fromY + y * width;
        std::uint8_t* out = toY + y * width;
        if (sharpen_ == 0) {
            for (int x = 0; x < width; ++x)
                out[x] = luma_[in[x]];
            continue;
        }
        // The outermost pixels lack a neighbour on one side and go unfiltered.
        out[0] = luma_[in[0]];
        out[width - 1] = luma_[in[width - 1]];
        for (int x = 1; x < width - 1; ++x) {
            const int centre = in[x];
            const int edge = 2 * centre - in[x - 1] - in[x + 1];
            // For 120 between two 100s the edge is 40: sharpness 100 adds 20 and gives 140,
            // sharpness 0 takes 20 away and gives their mean, 100. The clamp keeps the table index
            // in range.
            out[x] = luma_[std::clamp(centre + edge * sharpen_ / 128, 0, 255)];
        }
    }
    // V follows U directly, so one pass covers both.
    const std::size_t chroma = static_cast<std::size_t>(width / 2) * static_cast<std::size_t>(height / 2) * 2;
    const std::uint8_t* fromUv = from.u();
    std::uint8_t* toUv = to.u();
    for (std::size_t i = 0; i < chroma; ++i)
        toUv[i] = chroma_[fromUv[i]];
}

#pragma once
#include "I420Image.h"
#include "ImagingValues.h"

#include <array>
#include <cstdint>

// The camera's imaging values as a change to the picture: brightness and
// contrast through one table on the luma, saturation through one on the
// chroma, sharpness as a small horizontal filter on the luma that sharpens
// above 50 and softens below. At the neutral values the picture stays as it is.
class PictureAdjustment {
public:
    explicit PictureAdjustment(const ImagingValues& values = {});

    const ImagingValues& values() const { return values_; }
    bool neutral() const { return neutral_; }
    // Writes `from` changed into `to` (the same size).
    void apply(const I420Image& from, I420Image& to) const;

private:
    ImagingValues values_;
    bool neutral_;
    std::array<std::uint8_t, 256> luma_{};
    std::array<std::uint8_t, 256> chroma_{};
    int sharpen_; // in 64ths of the difference from the neighbours' mean, -64 to 64
};

bool sameImaging(const ImagingValues& a, const ImagingValues& b);

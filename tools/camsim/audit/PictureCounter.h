#pragma once
#include <cstdint>
#include <optional>

// The frame number camsim draws at the bottom right of a picture (FrameRenderer's
// overlay, '#' and CounterDigits digits), read back from the luma plane of a
// decoded frame of that size: each glyph cell sampled at its centre and
// matched against the font's digits. Nothing when a digit matches none well.
std::optional<std::uint64_t> readPictureCounter(const std::uint8_t* luma, int width, int height, int stride);

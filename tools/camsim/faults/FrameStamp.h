#pragma once
#include "StreamProfile.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

// What every access unit of a camsim stream says of itself, in an SEI
// user-data message under camsim's own UUID: which camera and profile sent
// it, in which boot, its frame number and camsim's clock when it was drawn.
struct FrameStamp {
    std::uint16_t camera = 0; // from 1
    std::uint8_t profile = 0; // 0 main, 1 sub
    std::uint8_t fps = 0;
    std::uint32_t boot = 0;
    std::uint64_t frame = 0;
    std::int64_t clockMs = 0;

    bool operator==(const FrameStamp&) const = default;
};

// The SEI NAL unit carrying `stamp`, with its 4-byte start code, emulation
// prevention in place.
std::string frameStampNal(VideoCodec codec, const FrameStamp& stamp);

// The stamp in an access unit in byte-stream form (start codes), or in
// length-prefixed form when `lengthSize` is 1 to 4; nothing when none is
// there. Reads at most `size` bytes whatever they hold.
std::optional<FrameStamp> findFrameStamp(VideoCodec codec, const std::uint8_t* data, std::size_t size,
                                         int lengthSize = 0);

// Where the first picture NAL unit of a byte-stream access unit starts (its
// start code), so an SEI put there precedes the picture; `size` when none.
std::size_t firstPictureOffset(VideoCodec codec, const std::uint8_t* data, std::size_t size);

// Access units of any shape searched for camsim's frame stamp, in both
// forms a recording holds them (start codes, and 1- to 4-byte lengths) and
// both codecs: nothing is read outside the input, and a stamp found, written
// again, reads back the same.
#include "FuzzCheck.h"

#include "FrameStamp.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    for (const VideoCodec codec : {VideoCodec::H264, VideoCodec::H265}) {
        for (int lengthSize = 0; lengthSize <= 4; ++lengthSize) {
            const auto stamp = findFrameStamp(codec, data, size, lengthSize);
            if (!stamp)
                continue;
            const std::string again = frameStampNal(codec, *stamp);
            FUZZ_CHECK(findFrameStamp(codec, reinterpret_cast<const std::uint8_t*>(again.data()), again.size())
                       == stamp);
        }
        FUZZ_CHECK(firstPictureOffset(codec, data, size) <= size);
    }
    return 0;
}

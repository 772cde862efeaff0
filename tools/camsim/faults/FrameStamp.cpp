/*
 * Writes a FrameStamp into an SEI NAL unit and finds it again in an encoded access unit, for H.264
 * and H.265. frameStampNal lays the fields out behind a UUID and a version, wraps them as an SEI
 * message and escapes the bytes. findFrameStamp goes the other way: it walks the NAL units, by
 * start codes or length prefixes, unescapes each SEI and reads the first payload that carries the
 * UUID and version. firstPictureOffset tells where in a byte stream such a unit can be put ahead
 * of the picture. Writer and reader share only the constants here, so a change of layout has to be
 * made in both.
 */
#include "FrameStamp.h"

#include <algorithm>
#include <array>
#include <vector>

namespace {

// camsim's own, so no other user data is taken for a stamp.
constexpr std::array<std::uint8_t, 16> StampUuid{0xc4, 0xa1, 0x5e, 0x3d, 0x9b, 0x70, 0x4f, 0x6a,
                                                 0x8e, 0x21, 0x0d, 0x63, 0x61, 0x6d, 0x73, 0x31};
constexpr std::uint8_t StampVersion = 1;
// 41 bytes: UUID, version, camera, profile, fps, boot, frame and clock, in that order. Being below
// 255, the size fits the single size byte frameStampNal writes.
constexpr std::size_t PayloadBytes = 16 + 1 + 2 + 1 + 1 + 4 + 8 + 8;
constexpr int UserDataUnregistered = 5;
constexpr int H264Sei = 6;
constexpr int H265PrefixSei = 39;

// H.264 keeps the type in the low five bits, H.265 in the six bits above the lowest: 0x65 gives 5
// and 0x4e gives 39.
int nalType(VideoCodec codec, std::uint8_t header)
{
    return codec == VideoCodec::H265 ? (header >> 1) & 0x3f : header & 0x1f;
}

// Types 0 to 31 are the coded slices in H.265; in H.264 they are 1 to 5, slice partitions
// included.
bool isPicture(VideoCodec codec, int type)
{
    return codec == VideoCodec::H265 ? type < 32 : type >= 1 && type <= 5;
}

void putBigEndian(std::vector<std::uint8_t>& out, std::uint64_t value, int bytes)
{
    for (int i = bytes - 1; i >= 0; --i)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

std::uint64_t getBigEndian(const std::uint8_t* in, int bytes)
{
    std::uint64_t value = 0;
    for (int i = 0; i < bytes; ++i)
        value = value << 8 | in[i];
    return value;
}

// The payload of a NAL unit without its emulation prevention bytes.
std::vector<std::uint8_t> unescaped(const std::uint8_t* data, std::size_t size)
{
    std::vector<std::uint8_t> out;
    out.reserve(size);
    int zeros = 0;
    for (std::size_t i = 0; i < size; ++i) {
        // A 3 after two zeros was put in by the encoder and is no data: 00 00 03 01 becomes 00 00
        // 01. The count restarts there, as the zeros before it no longer matter.
        if (zeros >= 2 && data[i] == 3) {
            zeros = 0;
            continue;
        }
        zeros = data[i] == 0 ? zeros + 1 : 0;
        out.push_back(data[i]);
    }
    return out;
}

// Needs PayloadBytes readable bytes at `p`; readSei checks that before the call. The offsets
// follow the order in which frameStampNal writes: camera at 17, boot at 21, frame at 25, clock at
// 33.
std::optional<FrameStamp> readPayload(const std::uint8_t* p)
{
    if (!std::equal(StampUuid.begin(), StampUuid.end(), p) || p[16] != StampVersion)
        return std::nullopt;
    FrameStamp stamp;
    stamp.camera = static_cast<std::uint16_t>(getBigEndian(p + 17, 2));
    stamp.profile = p[19];
    stamp.fps = p[20];
    stamp.boot = static_cast<std::uint32_t>(getBigEndian(p + 21, 4));
    stamp.frame = getBigEndian(p + 25, 8);
    stamp.clockMs = static_cast<std::int64_t>(getBigEndian(p + 33, 8));
    return stamp;
}

// The stamp in one SEI NAL unit (header included), if it holds one.
std::optional<FrameStamp> readSei(VideoCodec codec, const std::uint8_t* nal, std::size_t size)
{
    const std::size_t header = codec == VideoCodec::H265 ? 2 : 1;
    if (size <= header)
        return std::nullopt;
    // Unescaping comes first, because the sizes of SEI messages count the bytes without the
    // inserted ones.
    const std::vector<std::uint8_t> rbsp = unescaped(nal + header, size - header);
    std::size_t at = 0;
    // Each message: its type and size, each as a run of 0xff bytes and a last one.
    while (at + 2 <= rbsp.size() && rbsp[at] != 0x80) {
        std::size_t type = 0, length = 0;
        // A value of 255 or more takes several bytes: 300 is written as ff 2d, 255 plus 45.
        while (at < rbsp.size() && rbsp[at] == 0xff)
            type += rbsp[at++];
        if (at >= rbsp.size())
            return std::nullopt;
        type += rbsp[at++];
        while (at < rbsp.size() && rbsp[at] == 0xff)
            length += rbsp[at++];
        if (at >= rbsp.size())
            return std::nullopt;
        length += rbsp[at++];
        // `at` is at most the size here, so the subtraction cannot wrap, while adding `length` to
        // `at` is left until it is known to fit.
        if (length > rbsp.size() - at)
            return std::nullopt;
        if (type == UserDataUnregistered && length >= PayloadBytes)
            if (auto stamp = readPayload(rbsp.data() + at))
                return stamp;
        // Another sender's message, or user data with another UUID, is stepped over, since one SEI
        // can hold several messages.
        at += length;
    }
    return std::nullopt;
}

bool isSei(VideoCodec codec, int type)
{
    return type == (codec == VideoCodec::H265 ? H265PrefixSei : H264Sei);
}

// Calls `each(nal, size)` for every NAL unit of a byte-stream access unit
// until it returns true.
template <typename Each>
void eachStartCodeNal(const std::uint8_t* data, std::size_t size, Each&& each)
{
    // npos until the first start code, so bytes ahead of it belong to no unit. The callback gets
    // offsets into `data`, the start and the end of the unit without its start code.
    std::size_t begin = std::string::npos;
    std::size_t i = 0;
    while (i + 3 <= size) {
        if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1) {
            if (begin != std::string::npos) {
                std::size_t end = i;
                // Zeros before a start code are not part of the unit: they are padding or the
                // first byte of a 4-byte start code. A NAL unit itself does not end in a zero
                // byte.
                while (end > begin && data[end - 1] == 0)
                    --end;
                if (each(begin, end))
                    return;
            }
            begin = i + 3;
            i += 3;
        } else
            ++i;
    }
    if (begin != std::string::npos && begin < size)
        each(begin, size);
}

} // namespace

std::string frameStampNal(VideoCodec codec, const FrameStamp& stamp)
{
    std::vector<std::uint8_t> payload(StampUuid.begin(), StampUuid.end());
    payload.push_back(StampVersion);
    putBigEndian(payload, stamp.camera, 2);
    payload.push_back(stamp.profile);
    payload.push_back(stamp.fps);
    putBigEndian(payload, stamp.boot, 4);
    putBigEndian(payload, stamp.frame, 8);
    putBigEndian(payload, static_cast<std::uint64_t>(stamp.clockMs), 8);

    std::vector<std::uint8_t> rbsp{UserDataUnregistered, static_cast<std::uint8_t>(PayloadBytes)};
    rbsp.insert(rbsp.end(), payload.begin(), payload.end());
    rbsp.push_back(0x80); // the stop bit

    // The length is given because the text begins with zero bytes, where a plain C string would
    // end.
    std::string nal("\0\0\0\1", 4);
    if (codec == VideoCodec::H265) {
        // The H.265 header is two bytes: 39 shifted past the lowest bit gives 0x4e, and the 1 that
        // follows means base layer and lowest temporal level.
        nal += static_cast<char>(H265PrefixSei << 1);
        nal += static_cast<char>(1);
    } else
        nal += static_cast<char>(H264Sei);
    int zeros = 0;
    for (const std::uint8_t byte : rbsp) {
        // Two zeros followed by a byte up to 3 could pass for a start code, so a 3 goes between.
        // With a nonzero fps before it, boot 1 turns from 00 00 00 01 into 00 00 03 00 01.
        if (zeros >= 2 && byte <= 3) {
            nal += static_cast<char>(3);
            zeros = 0;
        }
        nal += static_cast<char>(byte);
        zeros = byte == 0 ? zeros + 1 : 0;
    }
    return nal;
}

std::optional<FrameStamp> findFrameStamp(VideoCodec codec, const std::uint8_t* data, std::size_t size,
                                         int lengthSize)
{
    std::optional<FrameStamp> found;
    // Returning true ends the walk at the first stamp. An SEI without one leaves `found` empty and
    // the search goes on.
    const auto look = [&](std::size_t begin, std::size_t end) {
        if (end > begin && isSei(codec, nalType(codec, data[begin])))
            found = readSei(codec, data + begin, end - begin);
        return found.has_value();
    };
    if (lengthSize < 1 || lengthSize > 4) {
        eachStartCodeNal(data, size, look);
        return found;
    }
    std::size_t at = 0;
    const auto prefix = static_cast<std::size_t>(lengthSize);
    // `at` never passes `size`, so the difference cannot wrap. With prefixes of 4 bytes, 00 00 00
    // 05 at offset 0 makes the unit run from 4 to 9.
    while (size - at >= prefix) {
        const std::uint64_t length = getBigEndian(data + at, lengthSize);
        at += prefix;
        // A length reaching past the end stops the search, as no later unit could be located from
        // it.
        if (length > size - at)
            break;
        if (look(at, at + static_cast<std::size_t>(length)))
            break;
        at += static_cast<std::size_t>(length);
    }
    return found;
}

std::size_t firstPictureOffset(VideoCodec codec, const std::uint8_t* data, std::size_t size)
{
    std::size_t offset = size;
    eachStartCodeNal(data, size, [&](std::size_t begin, std::size_t) {
        if (!isPicture(codec, nalType(codec, data[begin])))
            return false;
        // Back to its start code, 3 or 4 bytes long.
        offset = begin - 3;
        // In 00 00 00 01 65 the unit begins at 4, which gives offset 1; the zero before it moves
        // the offset to 0.
        if (offset > 0 && data[offset - 1] == 0)
            --offset;
        return true;
    });
    return offset;
}

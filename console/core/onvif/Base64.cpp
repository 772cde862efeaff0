/*
 * Takes three bytes at a time as a 24-bit group and writes it as four 6-bit letters; a short last
 * group is filled with zero bits and padded with '='.
 */
#include "Base64.h"

#include <algorithm>
#include <cstdint>

namespace onvif {

std::string base64(std::string_view bytes)
{
    static constexpr char Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    text.reserve((bytes.size() + 2) / 3 * 4);
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::size_t count = std::min<std::size_t>(3, bytes.size() - i);
        std::uint32_t group = 0;
        for (std::size_t j = 0; j < 3; ++j)
            group = group << 8 | (j < count ? static_cast<std::uint8_t>(bytes[i + j]) : 0u);
        // count bytes need count + 1 letters, so one byte gives two letters and "==".
        for (std::size_t j = 0; j < 4; ++j)
            text += j <= count ? Alphabet[group >> (18 - 6 * j) & 0x3F] : '=';
    }
    return text;
}

} // namespace onvif

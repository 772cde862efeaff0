#pragma once
#include <cstddef>
#include <string_view>

namespace utf8 {

// A byte that continues a multi-byte UTF-8 sequence (10xxxxxx) and so starts
// no character of its own.
constexpr bool isContinuation(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

// The largest position at most `at` where a character starts (backing up over
// continuation bytes); text.size() when `at` is past the end.
constexpr std::size_t characterStart(std::string_view text, std::size_t at)
{
    if (at >= text.size())
        return text.size();
    while (at > 0 && isContinuation(text[at]))
        --at;
    return at;
}

} // namespace utf8

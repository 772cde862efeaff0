#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

// The hashes the client needs: SHA-1 for the UsernameToken, MD5 and SHA-256
// for HTTP Digest. Kept here because a crypto library would be loaded for
// these alone.
namespace onvif {

std::array<std::uint8_t, 16> md5(std::string_view bytes);
std::array<std::uint8_t, 20> sha1(std::string_view bytes);
std::array<std::uint8_t, 32> sha256(std::string_view bytes);

// Lower-case hexadecimal, as HTTP Digest writes its hashes.
template <std::size_t Size>
std::string hex(const std::array<std::uint8_t, Size>& bytes)
{
    static constexpr char Digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(2 * Size);
    for (const std::uint8_t byte : bytes) {
        text += Digits[byte >> 4];
        text += Digits[byte & 0xF];
    }
    return text;
}

} // namespace onvif

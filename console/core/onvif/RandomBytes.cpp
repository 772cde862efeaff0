/*
 * Takes bytes from std::random_device, four to a word, and spells each as two hexadecimal digits
 * on request, so randomHex(16) gives 32 characters.
 */
#include "RandomBytes.h"

#include <random>

namespace onvif {

std::string randomBytes(std::size_t count)
{
    thread_local std::random_device random;
    std::string bytes;
    while (bytes.size() < count) {
        const unsigned int word = random();
        for (int i = 0; i < 4 && bytes.size() < count; ++i)
            bytes += static_cast<char>(word >> (8 * i));
    }
    return bytes;
}

std::string randomHex(std::size_t count)
{
    static constexpr char Digits[] = "0123456789abcdef";
    std::string text;
    for (const char byte : randomBytes(count)) {
        // Unsigned first, since a negative char would shift to a negative index.
        text += Digits[static_cast<unsigned char>(byte) >> 4];
        text += Digits[byte & 0xF];
    }
    return text;
}

} // namespace onvif

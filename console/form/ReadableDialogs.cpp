#include "ReadableDialogs.h"

namespace {

constexpr const char* Replacement = "\xEF\xBF\xBD"; // U+FFFD

// Length of the well-formed UTF-8 sequence at text[at], or 0 when it is not
// one (stray continuation byte, overlong form, surrogate, beyond U+10FFFF, cut).
std::size_t sequenceLength(const std::string& text, std::size_t at)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    if (lead < 0x80)
        return 1;
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xBF; // allowed range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF)
        length = 2;
    else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0)
            low = 0xA0;
        else if (lead == 0xED)
            high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0)
            low = 0x90;
        else if (lead == 0xF4)
            high = 0x8F;
    } else
        return 0;
    if (at + length > text.size() || byte(at + 1) < low || byte(at + 1) > high)
        return 0;
    for (std::size_t i = at + 2; i < at + length; ++i)
        if (byte(i) < 0x80 || byte(i) > 0xBF)
            return 0;
    return length;
}

} // namespace

std::string readableText(const std::string& text, std::size_t maxBytes)
{
    std::string readable;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t length = sequenceLength(text, at);
        const std::size_t written = length == 0 ? 3 : length;
        if (readable.size() + written > maxBytes)
            break;
        if (length == 0)
            readable += Replacement;
        else
            readable.append(text, at, length);
        at += length == 0 ? 1 : length;
    }
    if (at < text.size())
        readable += "\n[cut: the text runs to " + std::to_string(text.size()) + " bytes]";
    return readable;
}

void ReadableDialogs::showMessage(BoxIcon icon, const std::string& title, const std::string& text)
{
    shown_.showMessage(icon, readableText(title, MaxTextBytes), readableText(text, MaxTextBytes));
}

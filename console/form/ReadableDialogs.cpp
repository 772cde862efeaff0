#include "ReadableDialogs.h"

#include <QString>

namespace {

bool continuesACharacter(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

// The length of text cut to at most maxBytes, backed up to where a character starts.
std::size_t characterBoundary(std::string_view text, std::size_t maxBytes)
{
    if (text.size() <= maxBytes)
        return text.size();
    std::size_t end = maxBytes;
    while (end > 0 && continuesACharacter(text[end]))
        --end;
    return end;
}

} // namespace

std::string readableText(const std::string& text, std::size_t maxBytes)
{
    // Only the part that can be shown is decoded; Qt's decoder puts U+FFFD in
    // place of every sequence that is no UTF-8, which can make it longer.
    const std::string_view shown(text.data(), characterBoundary(text, maxBytes));
    const QByteArray decoded = QString::fromUtf8(shown.data(), static_cast<qsizetype>(shown.size())).toUtf8();
    const std::string_view readable(decoded.constData(), static_cast<std::size_t>(decoded.size()));
    const std::size_t kept = characterBoundary(readable, maxBytes);
    std::string result(readable.substr(0, kept));
    if (shown.size() < text.size() || kept < readable.size())
        result += "\n[cut: the text runs to " + std::to_string(text.size()) + " bytes]";
    return result;
}

void ReadableDialogs::showMessage(BoxIcon icon, const std::string& title, const std::string& text)
{
    shown_.showMessage(icon, readableText(title, MaxTextBytes), readableText(text, MaxTextBytes));
}

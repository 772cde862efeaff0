#include "ReadableDialogs.h"

#include "Utf8.h"

#include <QString>

std::string readableText(const std::string& text, std::size_t maxBytes)
{
    // Only the part that can be shown is decoded; Qt's decoder puts U+FFFD in
    // place of every sequence that is no UTF-8, which can make it longer.
    const std::string_view shown(text.data(), utf8::characterStart(text, maxBytes));
    const QByteArray decoded = QString::fromUtf8(shown.data(), static_cast<qsizetype>(shown.size())).toUtf8();
    const std::string_view readable(decoded.constData(), static_cast<std::size_t>(decoded.size()));
    const std::size_t kept = utf8::characterStart(readable, maxBytes);
    std::string result(readable.substr(0, kept));
    if (shown.size() < text.size() || kept < readable.size())
        result += "\n[cut: the text runs to " + std::to_string(text.size()) + " bytes]";
    return result;
}

void ReadableDialogs::showMessage(BoxIcon icon, const std::string& title, const std::string& text)
{
    shown_.showMessage(icon, readableText(title, MaxTextBytes), readableText(text, MaxTextBytes));
}

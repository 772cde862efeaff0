#include "PasswordMask.h"

#include "AsciiCase.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <string_view>

namespace {

constexpr std::string_view Masked = "***";

bool isNameChar(char c)
{
    const auto u = static_cast<unsigned char>(c);
    return std::isalnum(u) || c == '_' || c == '-' || c == '.' || c == ':' || u >= 0x80;
}

bool isSchemeChar(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
}

// Markup as it stands at one depth of escaping: "<" in a document, "&lt;"
// in a message nested as its text, "&amp;lt;" one deeper, and so on.
struct Markup {
    std::string open;  // "<", "&lt;", "&amp;lt;"
    std::string close; // ">", "&gt;", "&amp;gt;"
};

// The markup of a tag opening at `at`; nothing when none opens there.
std::optional<Markup> markupAt(std::string_view text, std::size_t at)
{
    if (text[at] == '<')
        return Markup{"<", ">"};
    if (text[at] != '&')
        return std::nullopt;
    std::size_t end = at + 1;
    while (text.substr(end, 4) == "amp;")
        end += 4;
    if (text.substr(end, 3) != "lt;")
        return std::nullopt;
    std::string close(text.substr(at, end - at));
    return Markup{std::string(text.substr(at, end + 3 - at)), close + "gt;"};
}

// Whether an escaped quote or bracket starts at `at`: where an address
// written inside markup ends.
bool isEscapedDelimiter(std::string_view text, std::size_t at)
{
    if (text[at] != '&')
        return false;
    std::size_t end = at + 1;
    while (text.substr(end, 4) == "amp;")
        end += 4;
    const std::string_view rest = text.substr(end);
    return rest.starts_with("lt;") || rest.starts_with("gt;") || rest.starts_with("quot;") || rest.starts_with("apos;");
}

bool endsWithPassword(std::string_view name)
{
    static constexpr std::string_view Suffix = "password";
    return name.size() >= Suffix.size() && ascii::sameIgnoringCase(name.substr(name.size() - Suffix.size()), Suffix);
}

// From the markup at `at`: when it opens an element named ...Password that
// has content, that content becomes "***". Returns where to go on looking.
std::size_t maskElementAt(std::string& text, std::size_t at, const Markup& markup)
{
    const std::size_t nameStart = at + markup.open.size();
    std::size_t nameEnd = nameStart;
    while (nameEnd < text.size() && isNameChar(text[nameEnd]))
        ++nameEnd;
    const std::string name = text.substr(nameStart, nameEnd - nameStart);
    if (name.empty() || !endsWithPassword(name))
        return nameStart;
    const std::size_t tagEnd = text.find(markup.close, nameEnd);
    if (tagEnd == std::string::npos)
        return nameEnd;
    if (tagEnd > nameEnd && text[tagEnd - 1] == '/')
        return tagEnd; // <DevicePassword/>: nothing to mask
    const std::size_t valueStart = tagEnd + markup.close.size();
    // Up to its own end tag, whatever lies between (markup of a deeper
    // escaping, CDATA); without one, up to the next markup of this depth.
    std::size_t valueEnd = text.find(markup.open + "/" + name, valueStart);
    if (valueEnd == std::string::npos)
        valueEnd = std::min(text.find(markup.open, valueStart), text.size());
    if (valueEnd == valueStart)
        return valueStart;
    text.replace(valueStart, valueEnd - valueStart, Masked);
    return valueStart + Masked.size();
}

void maskElementValues(std::string& text)
{
    for (std::size_t at = 0; at < text.size();) {
        const auto markup = text[at] == '<' || text[at] == '&' ? markupAt(text, at) : std::nullopt;
        at = markup ? maskElementAt(text, at, *markup) : at + 1;
    }
}

// The user information of the address whose "://" is at `separator`: up to
// the last "@" of the authority, which ends at "/", "?", "#", a blank, a
// quote or markup.
void maskAddressAt(std::string& text, std::size_t separator)
{
    std::size_t schemeStart = separator;
    while (schemeStart > 0 && isSchemeChar(text[schemeStart - 1]))
        --schemeStart;
    if (schemeStart == separator || !std::isalpha(static_cast<unsigned char>(text[schemeStart])))
        return;
    const std::size_t start = separator + 3;
    std::size_t end = start;
    std::size_t lastAt = std::string::npos;
    for (; end < text.size(); ++end) {
        const char c = text[end];
        if (c == '/' || c == '?' || c == '#' || c == '"' || c == '\'' || c == '<' || c == '>'
            || std::isspace(static_cast<unsigned char>(c)) || isEscapedDelimiter(text, end))
            break;
        if (c == '@')
            lastAt = end;
    }
    if (lastAt == std::string::npos)
        return;
    const std::size_t colon = text.find(':', start);
    if (colon == std::string::npos || colon > lastAt || colon + 1 == lastAt)
        return;
    text.replace(colon + 1, lastAt - colon - 1, Masked);
}

void maskAddressPasswords(std::string& text)
{
    for (std::size_t at = text.find("://"); at != std::string::npos; at = text.find("://", at + 3))
        maskAddressAt(text, at);
}

} // namespace

std::string maskPasswords(std::string text)
{
    maskElementValues(text);
    maskAddressPasswords(text);
    return text;
}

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

bool endsAuthority(std::string_view text, std::size_t at)
{
    const char c = text[at];
    return c == '/' || c == '?' || c == '#' || c == '"' || c == '\'' || c == '<' || c == '>'
        || std::isspace(static_cast<unsigned char>(c)) || isEscapedDelimiter(text, at);
}

bool isHostChar(char c)
{
    const auto u = static_cast<unsigned char>(c);
    return std::isalnum(u) || c == '.' || c == '-' || c == '_' || c == '~' || c == '%' || u >= 0x80;
}

// How the host that starts at `at` ends, when one does: a name, an IPv4
// address or an IPv6 one in brackets, then the end of the address or of the
// text. Its own place: a port or a path follows it.
enum class Host { None, Bare, WithPlace };

Host hostAt(std::string_view text, std::size_t at)
{
    std::size_t end = at;
    if (at < text.size() && text[at] == '[') {
        // An IPv6 address (and its zone): the "]" that closes it, not one
        // further on, past the end of this address.
        end = at + 1;
        while (end < text.size() && (isHostChar(text[end]) || text[end] == ':'))
            ++end;
        if (end == text.size() || text[end] != ']')
            return Host::None;
        ++end;
    } else {
        while (end < text.size() && isHostChar(text[end]))
            ++end;
        if (end == at)
            return Host::None;
    }
    if (end == text.size())
        return Host::Bare;
    const char c = text[end];
    if (c == ':' || c == '/')
        return Host::WithPlace;
    return endsAuthority(text, end) || c == ',' || c == ';' || c == ')' ? Host::Bare : Host::None;
}

// Where the next address on the line begins, from `from` on: a "://" whose
// scheme starts the text or follows a blank, a quote, markup or one of
// "(", "[", ",", ";" (an escaped quote's end), "=". Any other "://" lies
// inside a password ("admin://x@host", "a://b", "p@ss://x").
std::size_t nextAddress(std::string_view text, std::size_t from)
{
    constexpr std::string_view Before = "\"'<>([,;=";
    for (std::size_t at = text.find("://", from); at != std::string::npos; at = text.find("://", at + 1)) {
        std::size_t schemeStart = at;
        while (schemeStart > 0 && isSchemeChar(text[schemeStart - 1]))
            --schemeStart;
        if (schemeStart == at || !std::isalpha(static_cast<unsigned char>(text[schemeStart])))
            continue;
        if (schemeStart == 0)
            return at;
        const char before = text[schemeStart - 1];
        if (std::isspace(static_cast<unsigned char>(before)) || Before.find(before) != std::string_view::npos)
            return at;
    }
    return std::string::npos;
}

// The "@" that ends the user information after the ":" at `colon`, whatever
// the password holds ("/", "?", "#", blanks, quotes, "@"): of those on the
// line, before markup or the next address, that a host follows, the last one
// whose host has a port or path of its own, else the last one. After a
// password that reads as a port ("host:554/path@x") only the first kind.
std::size_t userEnd(std::string_view text, std::size_t colon, bool portLike)
{
    std::size_t limit = std::min(text.find_first_of("\r\n<>", colon), nextAddress(text, colon + 1));
    for (const char* escaped : {"&lt;", "&gt;"})
        limit = std::min(limit, text.find(escaped, colon));
    limit = std::min(limit, text.size());
    std::size_t bare = std::string::npos;
    for (std::size_t at = text.rfind('@', limit - 1); at != std::string::npos && at > colon;
         at = text.rfind('@', at - 1)) {
        const Host host = hostAt(text, at + 1);
        if (host == Host::WithPlace)
            return at;
        if (host == Host::Bare && bare == std::string::npos)
            bare = at;
    }
    return portLike ? std::string::npos : bare;
}

// The user information of the address whose "://" is at `separator`.
void maskAddressAt(std::string& text, std::size_t separator)
{
    std::size_t schemeStart = separator;
    while (schemeStart > 0 && isSchemeChar(text[schemeStart - 1]))
        --schemeStart;
    if (schemeStart == separator || !std::isalpha(static_cast<unsigned char>(text[schemeStart])))
        return;
    const std::size_t start = separator + 3;
    // The user name: up to the first ":", with no delimiter nor "@" in it.
    std::size_t colon = start;
    while (colon < text.size() && text[colon] != ':' && text[colon] != '@' && !endsAuthority(text, colon))
        ++colon;
    if (colon >= text.size() || text[colon] != ':')
        return;
    std::size_t end = colon + 1;
    while (end < text.size() && text[end] != '@' && !endsAuthority(text, end))
        ++end;
    const std::string_view afterColon = std::string_view(text).substr(colon + 1, end - colon - 1);
    const bool portLike = (end == text.size() || text[end] != '@') && !afterColon.empty()
        && afterColon.find_first_not_of("0123456789") == std::string::npos;
    const std::size_t at = userEnd(text, colon, portLike);
    if (at == std::string::npos || colon + 1 == at)
        return;
    text.replace(colon + 1, at - colon - 1, Masked);
}

// From the last address to the first: a mask changes only what follows its
// address, so each address is read with what follows it as it will stay.
void maskAddressPasswords(std::string& text)
{
    for (std::size_t at = text.rfind("://"); at != std::string::npos;
         at = at == 0 ? std::string::npos : text.rfind("://", at - 1))
        maskAddressAt(text, at);
}

} // namespace

std::string maskPasswords(std::string text)
{
    // An address's mask may take away the markup that ended an element, and
    // an element's the start of an address: masked again until nothing
    // changes, so masking twice changes nothing (two rounds on any text
    // seen; bounded all the same).
    std::string before;
    for (int round = 0; round < 16 && before != text; ++round) {
        before = text;
        maskElementValues(text);
        maskAddressPasswords(text);
    }
    return text;
}

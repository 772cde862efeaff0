/*
 * Splits a connection string into a map in one pass: parse finds each key, and readValue takes the
 * value and moves the shared position past it. Keys are lowered both when stored and when looked
 * up, which is what makes get independent of case.
 */
#include "ConnectionProperties.h"

#include "AsciiCase.h"
#include "DataAccess.h"
#include "Failure.h"
#include "Trimmed.h"

#include <algorithm>
#include <cctype>

namespace {
[[noreturn]] void malformed()
{
    throw Failure(data_access_text::MalformedConnectionString);
}

// Reads a value from pos up to the next ';' (or the end); returns it and moves
// pos past the separator.
std::string readValue(const std::string& text, std::size_t& pos)
{
    while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t'))
        ++pos;
    if (pos < text.size() && (text[pos] == '"' || text[pos] == '\'')) {
        const char quote = text[pos++];
        std::string value;
        for (;; ++pos) {
            if (pos >= text.size())
                malformed();
            if (text[pos] == quote) {
                // A doubled quote adds one quote and skips both characters, so "a""b" yields a"b;
                // a single one closes the value.
                if (pos + 1 < text.size() && text[pos + 1] == quote) {
                    value += quote;
                    ++pos;
                    continue;
                }
                break;
            }
            value += text[pos];
        }
        // Without a further separator pos becomes npos, which ends the loop in parse.
        pos = text.find(';', pos + 1);
        if (pos != std::string::npos)
            ++pos;
        return value;
    }
    const auto end = text.find(';', pos);
    std::string value(trimmed(std::string_view(text).substr(pos, end == std::string::npos ? std::string::npos : end - pos)));
    pos = end == std::string::npos ? text.size() : end + 1;
    return value;
}
}

ConnectionProperties ConnectionProperties::parse(const std::string& connectionString)
{
    ConnectionProperties result;
    std::size_t pos = 0;
    while (pos < connectionString.size() && pos != std::string::npos) {
        const auto equals = connectionString.find('=', pos);
        const auto separator = connectionString.find(';', pos);
        if (separator == pos) {
            ++pos;
            continue;
        }
        // There is no "=" before the next ";": blank text is skipped, such as spaces after the
        // last separator, while other text is malformed.
        if (equals == std::string::npos || (separator != std::string::npos && separator < equals)) {
            if (trimmed(std::string_view(connectionString).substr(pos, separator - pos)).empty()) {
                pos = separator == std::string::npos ? connectionString.size() : separator + 1;
                continue;
            }
            malformed();
        }
        // The key ends at the first "=", so "a=b=c" stores "b=c" under "a".
        const std::string key = ascii::lowered(std::string(trimmed(std::string_view(connectionString).substr(pos, equals - pos))));
        if (key.empty())
            malformed();
        pos = equals + 1;
        result.values_[key] = readValue(connectionString, pos);
    }
    return result;
}

std::optional<std::string> ConnectionProperties::get(const std::string& key) const
{
    if (auto hit = values_.find(ascii::lowered(key)); hit != values_.end())
        return hit->second;
    return std::nullopt;
}

std::string ConnectionProperties::getOr(const std::string& key, const std::string& fallback) const
{
    // The fallback stands in only for a missing key; a key given with an empty value returns the
    // empty text.
    return get(key).value_or(fallback);
}

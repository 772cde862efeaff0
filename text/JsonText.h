#pragma once
#include <string>
#include <string_view>

namespace json {

// The text as a JSON string: quotes and backslashes escaped, control
// characters as \u00XX, everything else (UTF-8 included) as it is.
inline std::string quoted(std::string_view text)
{
    static constexpr char hex[] = "0123456789abcdef";
    std::string out = "\"";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (byte < 0x20) {
                out += "\\u00";
                out += hex[byte >> 4];
                out += hex[byte & 0xF];
            } else
                out += c;
        }
    }
    return out + "\"";
}

} // namespace json

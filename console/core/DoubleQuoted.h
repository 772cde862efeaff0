#pragma once
#include <string>
#include <string_view>

// The text in double quotes, each double quote inside doubled: how both SQL
// identifiers and OLE DB connection-string values are quoted.
inline std::string doubleQuoted(std::string_view text)
{
    std::string out = "\"";
    for (char c : text) {
        if (c == '"')
            out += '"';
        out += c;
    }
    return out + '"';
}

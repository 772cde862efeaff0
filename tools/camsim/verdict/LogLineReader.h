#pragma once
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>

// One line of camsim's log read as a flat JSON object: each field's value as
// text (strings unescaped, numbers and true/false as written). Nested arrays
// and objects (a back channel's seconds) are checked and skipped.
class LogLineError : public std::runtime_error {
public:
    LogLineError(std::size_t column, const std::string& what) : std::runtime_error(what), column(column) {}
    std::size_t column; // from 1
};

using LogFields = std::map<std::string, std::string, std::less<>>;

// Throws LogLineError naming the column where the line stops being a JSON
// object. Lines longer than MaxLineBytes or nested deeper than MaxDepth are
// refused, so a hostile file costs bounded memory and stack.
LogFields readLogLine(std::string_view line);

inline constexpr std::size_t MaxLineBytes = 1 << 20;
inline constexpr int MaxDepth = 8;

#pragma once
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// One line of camsim's log read as a flat JSON object: each field's value as
// text (strings unescaped, numbers and true/false as written). Nested arrays
// and objects (a back channel's seconds) are checked and skipped.
class LogLineError : public std::runtime_error {
public:
    LogLineError(std::size_t column, const std::string& what) : std::runtime_error(what), column(column) {}
    std::size_t column; // from 1
};

// A line's fields in their order; a line has a dozen at most, so a search
// along them is quicker than any map.
class LogFields {
public:
    // The value of the field so named; nullptr when the line has none.
    const std::string* find(std::string_view name) const
    {
        for (const auto& [field, value] : fields_)
            if (field == name)
                return &value;
        return nullptr;
    }
    void add(std::string name, std::string value) { fields_.emplace_back(std::move(name), std::move(value)); }

private:
    std::vector<std::pair<std::string, std::string>> fields_;
};

// Throws LogLineError naming the column where the line stops being a JSON
// object. Lines longer than MaxLineBytes or nested deeper than MaxDepth are
// refused, so a hostile file costs bounded memory and stack.
LogFields readLogLine(std::string_view line);

inline constexpr std::size_t MaxLineBytes = 1 << 20;
inline constexpr int MaxDepth = 8;

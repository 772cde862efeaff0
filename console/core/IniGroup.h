#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The keys of one [group] of an INI file, each value exactly as written: the
// rest of the line after the first "=", without its line end (LF or CR LF).
// No quoting, no escapes, no comment after a value: a password may hold ",",
// ";", "\", quotes or outer blanks. Blanks around a key, and a line whose
// first non-blank character is ";" or "#" (a comment), are passed over.
// Group and key names compare without regard to ASCII case; where a key
// stands twice, the first one counts.
class IniGroup {
public:
    // An empty group when the file or the group is not there.
    static IniGroup read(const std::filesystem::path& file, std::string_view group);
    static IniGroup parse(std::string_view text, std::string_view group);

    std::optional<std::string> value(std::string_view key) const;
    const std::vector<std::pair<std::string, std::string>>& entries() const { return entries_; }

private:
    std::vector<std::pair<std::string, std::string>> entries_;
};

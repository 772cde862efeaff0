/*
 * Reads the settings of one group out of INI text. read loads the whole file and hands it to
 * parse, which cuts it line by line, tracks whether the wanted group is open and collects its
 * pairs in file order; value then searches those pairs. A file that cannot be opened goes on as
 * empty text and so gives an empty group.
 */
#include "IniGroup.h"

#include "AsciiCase.h"
#include "Trimmed.h"

#include <cstdio>

IniGroup IniGroup::read(const std::filesystem::path& file, std::string_view group)
{
    // Plain C input: the settings are read as the console starts, and the
    // streams library would set up its locales for one small file.
    std::string text;
    if (std::FILE* in = std::fopen(file.c_str(), "rb")) {
        char buffer[4096];
        for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, in)) > 0;)
            text.append(buffer, got);
        std::fclose(in);
    }
    return parse(text, group);
}

IniGroup IniGroup::parse(std::string_view text, std::string_view group)
{
    if (text.starts_with("\xEF\xBB\xBF")) // a byte-order mark some editors write
        text.remove_prefix(3);
    IniGroup read;
    bool inGroup = false;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (line.ends_with('\r'))
            line.remove_suffix(1);

        const std::string_view content = trimmed(line);
        if (content.empty() || content.front() == ';' || content.front() == '#')
            continue;
        if (content.front() == '[' && content.back() == ']') {
            // Each header line opens or closes the wanted group, so a group that stands twice in
            // the file is read as one.
            inGroup = ascii::sameIgnoringCase(trimmed(content.substr(1, content.size() - 2)), group);
            continue;
        }
        // The split uses line, not content, because trimming would strip a value's trailing
        // blanks: "pin = a;b " gives the key "pin" and the value " a;b ".
        const std::size_t equals = line.find('=');
        if (!inGroup || equals == std::string_view::npos)
            continue;
        const std::string_view key = trimmed(line.substr(0, equals));
        if (!key.empty() && !read.value(key))
            read.entries_.emplace_back(key, line.substr(equals + 1));
    }
    return read;
}

std::optional<std::string> IniGroup::value(std::string_view key) const
{
    for (const auto& [name, text] : entries_)
        if (ascii::sameIgnoringCase(name, key))
            return text;
    return std::nullopt;
}

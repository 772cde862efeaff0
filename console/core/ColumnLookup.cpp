/*
 * Resolves result column names to positions: the constructor indexes the columns once, and find
 * then answers from two hash maps. Both maps need FoldedHash and FoldedEqual to agree, so names
 * equal apart from ASCII case must hash alike.
 */
#include "ColumnLookup.h"

#include "AsciiCase.h"
#include "DataAccess.h"
#include "DatabaseSession.h"
#include "Failure.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

// Eight bytes at a time, each with bit 5 set: that folds ASCII case (and
// maps some other bytes together, which only costs a comparison).
std::size_t ColumnLookup::FoldedHash::operator()(std::string_view name) const noexcept
{
    constexpr std::uint64_t Fold = 0x2020202020202020u;
    constexpr std::uint64_t Mix = 0x9e3779b97f4a7c15u;
    std::uint64_t hash = name.size() * Mix;
    std::size_t at = 0;
    for (; at + 8 <= name.size(); at += 8) {
        std::uint64_t word;
        std::memcpy(&word, name.data() + at, 8);
        hash = (hash ^ (word | Fold)) * Mix;
    }
    // The last one to seven bytes go into a zeroed word, so equal names get equal padding;
    // "NodeKey" (7 bytes) is hashed here alone.
    if (at < name.size()) {
        std::uint64_t word = 0;
        std::memcpy(&word, name.data() + at, name.size() - at);
        hash = (hash ^ (word | Fold)) * Mix;
    }
    return static_cast<std::size_t>(hash ^ (hash >> 29));
}

bool ColumnLookup::FoldedEqual::operator()(std::string_view a, std::string_view b) const noexcept
{
    return a.size() == b.size() && (a == b || ascii::sameIgnoringCase(a, b));
}

ColumnLookup::ColumnLookup(const std::vector<ResultColumn>& columns)
{
    for (std::size_t i = 0; i < columns.size(); ++i) {
        const std::string& name = columns[i].name;
        // emplace keeps an existing entry, so when joined tables share NodeKey the bare name stays
        // with the first column, while "tblNodeDevice.NodeKey" reaches its own.
        byName_.emplace(name, i);
        if (columns[i].table.empty())
            untabledByName_.emplace(name, i);
        else
            byName_.emplace(columns[i].table + "." + name, i);
    }
}

std::size_t ColumnLookup::find(const std::string& name) const
{
    const std::string_view key = name;
    if (auto hit = byName_.find(key); hit != byName_.end())
        return hit->second;
    // Tries only columns without a reported table, so a wrong table prefix cannot land on a column
    // known to belong elsewhere.
    if (auto dot = key.rfind('.'); dot != std::string_view::npos)
        if (auto hit = untabledByName_.find(key.substr(dot + 1)); hit != untabledByName_.end())
            return hit->second;
    throw Failure(data_access_text::ItemNotFound);
}

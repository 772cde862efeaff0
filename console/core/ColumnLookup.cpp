#include "ColumnLookup.h"

#include "AsciiCase.h"
#include "DataAccess.h"
#include "DatabaseSession.h"
#include "Failure.h"

#include <algorithm>

std::size_t ColumnLookup::FoldedHash::operator()(std::string_view name) const noexcept
{
    std::size_t hash = 14695981039346656037u; // FNV-1a
    for (char c : name)
        hash = (hash ^ static_cast<unsigned char>(ascii::lower(c))) * 1099511628211u;
    return hash;
}

bool ColumnLookup::FoldedEqual::operator()(std::string_view a, std::string_view b) const noexcept
{
    return ascii::sameIgnoringCase(a, b);
}

ColumnLookup::ColumnLookup(const std::vector<ResultColumn>& columns)
{
    for (std::size_t i = 0; i < columns.size(); ++i) {
        const std::string& name = columns[i].name;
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
    if (auto dot = key.rfind('.'); dot != std::string_view::npos)
        if (auto hit = untabledByName_.find(key.substr(dot + 1)); hit != untabledByName_.end())
            return hit->second;
    throw Failure(data_access_text::ItemNotFound);
}

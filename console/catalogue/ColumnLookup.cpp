#include "catalogue/ColumnLookup.h"

#include "catalogue/DataAccess.h"
#include "catalogue/DatabaseSession.h"
#include "form/Failure.h"

#include <algorithm>
#include <cctype>

namespace {
std::string folded(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}
}

ColumnLookup::ColumnLookup(const std::vector<ResultColumn>& columns)
{
    for (std::size_t i = 0; i < columns.size(); ++i) {
        const std::string name = folded(columns[i].name);
        byName_.emplace(name, i);
        if (columns[i].table.empty())
            untabledByName_.emplace(name, i);
        else
            byName_.emplace(folded(columns[i].table) + "." + name, i);
    }
}

std::size_t ColumnLookup::find(const std::string& name) const
{
    const std::string key = folded(name);
    if (auto hit = byName_.find(key); hit != byName_.end())
        return hit->second;
    if (auto dot = key.rfind('.'); dot != std::string::npos)
        if (auto hit = untabledByName_.find(key.substr(dot + 1)); hit != untabledByName_.end())
            return hit->second;
    throw Failure(data_access_text::ItemNotFound);
}

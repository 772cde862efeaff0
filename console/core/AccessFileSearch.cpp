#include "AccessFileSearch.h"

#include "AsciiCase.h"

#include <filesystem>
#include <system_error>

namespace {

bool hasMdbExtension(const std::string& name)
{
    // The pattern *.mdb matches the extension whatever its case, as on the
    // system the catalogue files come from.
    if (name.size() < 4)
        return false;
    return ascii::sameIgnoringCase(std::string_view(name).substr(name.size() - 4), ".mdb");
}

} // namespace

std::string firstAccessFileName(const std::string& programFolder)
{
    namespace fs = std::filesystem;
    std::error_code error;
    fs::directory_iterator entries(fs::path(programFolder) / ".." / "DB", error);
    if (error)
        return {};
    for (const fs::directory_entry& entry : entries) {
        const std::string name = entry.path().filename().string();
        if (name.empty() || name.front() == '.' || !hasMdbExtension(name))
            continue;
        if (entry.is_regular_file(error))
            return name;
    }
    return {};
}

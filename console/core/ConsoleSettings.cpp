/*
 * Fills the settings from the environment and the ini file, and lists them for display. Both load
 * and masked walk the fields through eachSetting, so a field missing there is neither read nor
 * shown; the field's type picks the text or the number overload of read.
 */
#include "ConsoleSettings.h"

#include "AsciiCase.h"
#include "IniGroup.h"
#include "PasswordMask.h"
#include "Trimmed.h"

#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <type_traits>

namespace {

class SettingsSource {
public:
    explicit SettingsSource(const std::string& programFolder)
        : file_(IniGroup::read(std::filesystem::path(programFolder) / "orvane.ini", "Console"))
    {
    }

    void read(const char* key, std::string& value) const
    {
        const std::string variable = "ORVANE_" + ascii::uppered(key);
        // A variable that is set wins even when empty: for a number, an empty or invalid
        // ORVANE_STARTPORT keeps the default and the ini value is not consulted.
        if (const char* fromEnvironment = std::getenv(variable.c_str()))
            value = fromEnvironment;
        else if (const auto fromFile = file_.value(key))
            value = *fromFile;
    }

    // A whole number above zero, blanks around it allowed; anything else
    // keeps the default.
    void read(const char* key, int& value) const
    {
        std::string text;
        read(key, text);
        const std::string_view number = trimmed(text);
        if (number.empty())
            return;
        int parsed = 0;
        const char* end = number.data() + number.size();
        const auto [stop, error] = std::from_chars(number.data(), end, parsed);
        // stop must reach the end, so "30s" is refused as a whole, not read as 30; a number too
        // large for int gives an error and is refused too.
        if (error == std::errc() && stop == end && parsed > 0)
            value = parsed;
    }

private:
    IniGroup file_;
};

} // namespace

ConsoleSettings ConsoleSettings::load(const std::string& programFolder)
{
    const SettingsSource source(programFolder);
    ConsoleSettings settings;
    settings.eachSetting([&](const char* key, auto& value) { source.read(key, value); });
    return settings;
}

std::vector<std::pair<std::string, std::string>> ConsoleSettings::masked() const
{
    std::vector<std::pair<std::string, std::string>> shown;
    // eachSetting is not const, so it runs on a copy.
    ConsoleSettings copy = *this;
    copy.eachSetting([&](const char* key, const auto& value) {
        std::string text;
        if constexpr (std::is_same_v<std::decay_t<decltype(value)>, int>)
            text = std::to_string(value);
        else
            text = std::string_view(key).ends_with("Password") ? "***" : maskPasswords(value);
        shown.emplace_back(key, std::move(text));
    });
    return shown;
}

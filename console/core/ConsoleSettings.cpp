#include "ConsoleSettings.h"

#include "AsciiCase.h"
#include "IniGroup.h"
#include "Trimmed.h"

#include <charconv>
#include <cstdlib>
#include <filesystem>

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
    source.read("DBLogin", settings.DBLogin);
    source.read("DBPassword", settings.DBPassword);
    source.read("DBCatalog", settings.DBCatalog);
    source.read("DefaultDevicePassword", settings.DefaultDevicePassword);
    source.read("DBOdbcDriver", settings.DBOdbcDriver);
    source.read("JobTimeoutSeconds", settings.JobTimeoutSeconds);
    source.read("Player", settings.Player);
    source.read("CameraTimeoutSeconds", settings.CameraTimeoutSeconds);
    source.read("StallSeconds", settings.StallSeconds);
    source.read("RelayUrl", settings.RelayUrl);
    source.read("StreamHost", settings.StreamHost);
    source.read("RtspBasic", settings.RtspBasic);
    source.read("MotionAlarmTo", settings.MotionAlarmTo);
    source.read("TalkSource", settings.TalkSource);
    source.read("TraceFile", settings.TraceFile);
    source.read("TraceEntries", settings.TraceEntries);
    source.read("StartDatabase", settings.StartDatabase);
    source.read("StartPort", settings.StartPort);
    return settings;
}

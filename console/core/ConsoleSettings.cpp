#include "ConsoleSettings.h"

#include <QDir>
#include <QSettings>

#include <cstdlib>
#include <string>

namespace {

class SettingsSource {
public:
    explicit SettingsSource(const std::string& programFolder)
        : file_(QDir(QString::fromStdString(programFolder)).filePath("orvane.ini"), QSettings::IniFormat)
    {
        file_.beginGroup("Console");
    }

    void read(const char* key, std::string& value) const
    {
        const std::string variable = "ORVANE_" + QString::fromLatin1(key).toUpper().toStdString();
        if (const char* fromEnvironment = std::getenv(variable.c_str())) {
            value = fromEnvironment;
            return;
        }
        if (file_.contains(key))
            value = file_.value(key).toString().toStdString();
    }

    void read(const char* key, int& value) const
    {
        std::string text;
        read(key, text);
        bool ok = false;
        const int parsed = QString::fromStdString(text).trimmed().toInt(&ok);
        if (ok && parsed > 0)
            value = parsed;
    }

private:
    QSettings file_;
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
    return settings;
}

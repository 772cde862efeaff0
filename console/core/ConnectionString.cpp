#include "ConnectionString.h"

#include "ConsoleSettings.h"
#include "DoubleQuoted.h"

namespace {
// A setting's value as a connection string value: quoted (inner quotes
// doubled) when it holds a ";", starts with a quote or has blanks at either
// end, so a password such as "pa;ss" reaches the provider whole. Other values
// go in unchanged.
std::string settingValue(const std::string& value)
{
    const bool plain = value.find(';') == std::string::npos
                       && (value.empty()
                           || (value.front() != '"' && value.front() != '\'' && value.front() != ' '
                               && value.front() != '\t' && value.back() != ' ' && value.back() != '\t'));
    return plain ? value : doubleQuoted(value);
}
}

std::string buildConnectionString(const std::string& dbKind, const std::string& programFolder,
                                  const std::string& accessFileName, const ConsoleSettings& settings)
{
    if (dbKind == SqlServerKind)
        return "Provider=SQLOLEDB.1;User ID=" + settingValue(settings.DBLogin) + ";Password="
               + settingValue(settings.DBPassword) + ";Initial Catalog=" + settingValue(settings.DBCatalog)
               + ";Data Source=" + "(local)"
               + ";Connection Timeout=15;Use Procedure for Prepare=1;Auto Translate=True;Packet Size=4096;";
    // The file name goes in as typed, a ";" in it included.
    const std::string dataSource = programFolder + "\\..\\DB\\" + accessFileName + ";";
    return "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + dataSource + "Persist Security Info=False;User ID="
           + "admin" + ";Jet OLEDB:Database Password=" + settingValue(settings.DBPassword) + ";";
}

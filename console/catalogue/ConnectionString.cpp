#include "ConnectionString.h"

#include "form/ConsoleSettings.h"

std::string buildConnectionString(const std::string& dbKind, const std::string& programFolder,
                                  const std::string& accessFileName, const ConsoleSettings& settings)
{
    if (dbKind == SqlServerKind)
        return "Provider=SQLOLEDB.1;User ID=" + settings.DBLogin + ";Password=" + settings.DBPassword
               + ";Initial Catalog=" + settings.DBCatalog + ";Data Source=" + "(local)"
               + ";Connection Timeout=15;Use Procedure for Prepare=1;Auto Translate=True;Packet Size=4096;";
    const std::string dataSource = programFolder + "\\..\\DB\\" + accessFileName + ";";
    return "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + dataSource + "Persist Security Info=False;User ID="
           + "admin" + ";Jet OLEDB:Database Password=" + settings.DBPassword + ";";
}

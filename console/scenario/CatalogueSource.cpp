/*
 * Opens the device database, runs the catalogue query and turns each device that readDevices
 * reports into a map from value name to value. Only the kind "sql-server" selects SQL Server;
 * other text is taken as Access.
 */
#include "CatalogueSource.h"

#include "CatalogueQuery.h"
#include "ConnectionString.h"
#include "DataAccess.h"

std::vector<std::map<std::string, std::string>> loadCatalogue(const std::string& kind, const std::string& name,
                                                              const ConsoleSettings& settings,
                                                              const std::string& programFolder)
{
    Connection connection(settings.DBOdbcDriver);
    connection.Open(buildConnectionString(kind == "sql-server" ? SqlServerKind : AccessKind, programFolder, name,
                                          settings),
                    "", "", -1);
    Recordset records;
    records.Open(CatalogueQuery, connection, -1, -1, -1);
    std::vector<std::map<std::string, std::string>> devices;
    readDevices(records, [&](const DeviceRows::Values& values) {
        std::map<std::string, std::string>& device = devices.emplace_back();
        // Name and value are paired by index, so DeviceValues and the values handed in must keep
        // the same order.
        for (std::size_t k = 0; k < ValueCount; ++k)
            device[DeviceValues[k].name] = values[k];
    });
    records.Close();
    connection.Close();
    return devices;
}

#pragma once
#include "CatalogueQuery.h"
#include "JetTable.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

class Recordset;

// One device of a catalogue, as its three table rows hold it.
struct Device {
    std::string nodeKey, location;
    std::optional<std::string> parentDeviceKey, deviceKey, deviceLib, imageId, deviceNode, networkIp, networkPort,
        deviceAccount, devicePassword;
};

std::vector<Device> threeDevices();
// count devices with distinct node keys, numbers and addresses.
std::vector<Device> manyDevices(int count);

// The catalogue's three tables holding the devices.
std::vector<jet::Table> catalogueTables(const std::vector<Device>& devices);

// Writes the devices as an Access file with mdbwrite (and a database password
// when given), or as an SQLite file for the ODBC driver.
void writeAccessCatalogue(const std::filesystem::path& file, const std::vector<Device>& devices,
                          const std::optional<std::string>& password = std::nullopt);
void writeSqliteCatalogue(const std::filesystem::path& file, const std::vector<Device>& devices);

// Writes the tables as an SQLite file for the SQLite ODBC driver, each column
// declared so that it arrives as the SQL type nearest to SQL Server's: the
// driver knows no single-precision or decimal type, so Single and Currency
// columns arrive as SQL_DOUBLE, like Double. Values go in as text, which the
// declared type turns into numbers; give a Boolean as 1 or 0.
void writeSqliteDatabase(const std::filesystem::path& file, const std::vector<jet::Table>& tables);

// Reads every row of an open catalogue query as the console does, the node
// key through "tblNode.NodeKey".
std::vector<Device> readDevices(Recordset& rows);

std::string accessConnectionString(const std::filesystem::path& file, const std::string& password = "plinthcod");
// The console's SQL Server string for a catalogue; the SQLite ODBC driver
// takes an SQLite file's path as the catalogue.
std::string sqlServerConnectionString(const std::string& catalog, const std::string& dataSource = "(local)",
                                      const std::string& timeout = "15");

// Monitor.mdb, a real Access file from Debian's mrtg-contrib; throws, saying
// how to fetch it, when the test data is missing.
std::filesystem::path monitorMdb();

// A fresh directory removed at the end of the test.
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

bool operator==(const Device& a, const Device& b);

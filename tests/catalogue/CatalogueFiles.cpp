/*
 * Builds device catalogues for the tests and reads them back. A list of Device values becomes
 * three tables sharing a NodeKey, which go into an Access file or an SQLite file; both writers
 * start from catalogueTables, so the two back ends hold the same data. readDevices turns the rows
 * of an open query into Device values again, and operator== lets a test compare them with what was
 * written. ScratchDir holds the files for as long as the test needs them.
 */
#include "CatalogueFiles.h"

#include "DataAccess.h"
#include "JetDatabaseWriter.h"
#include "Sqlite.h"

#include <stdexcept>
#include <stdlib.h>

// DataAccessTest compares these with the query's rows without sorting either, so a new device must
// go where the query would return it.
std::vector<Device> threeDevices()
{
    // The values vary on purpose: a negative parent key, an empty account, which differs from a
    // null one, and a password holding a semicolon.
    return {
        {"A3!B1!C1!D1", "Front Gate", "53", "100", "di_DLinkCam3", "1", "1", "192.168.1.64", "80", "root", "wren"},
        {"A3!B1!C2!D1", "Lobby", "54", "104", "di_AxisPtz", "2", "2", "192.168.1.65", "8080", "admin", "kestrel"},
        {"A3!B1!C3!D1", "Car Park", "-7", "99", "di_Generic", "3", "1", "10.0.0.9", "554", "", "x;y"},
    };
}

std::vector<Device> manyDevices(int count)
{
    std::vector<Device> devices;
    for (int i = 0; i < count; ++i) {
        const std::string n = std::to_string(i);
        // The last two parts of the address are i in base 256, which keeps them valid and distinct
        // up to i = 65535. For i = 300 the node key is A3!B300!C1!D1, the image 100 + 300 % 5 =
        // 100 and the address 10.0.1.44.
        devices.push_back({"A3!B" + n + "!C1!D1", "Location " + n, n, std::to_string(100 + i % 5), "di_DLinkCam3",
                           n, "1", "10.0." + std::to_string(i / 256) + "." + std::to_string(i % 256), "80",
                           "root", "pw" + n});
    }
    return devices;
}

// Columns and values meet by position only: a column added to a table here needs its value at the
// same place in the matching push_back below.
std::vector<jet::Table> catalogueTables(const std::vector<Device>& devices)
{
    using jet::ColumnType;
    // The number after the type is the text length; declaredType reads it for Text columns alone,
    // hence the 0 for Long.
    jet::Table node{"tblNode",
                    {{"NodeKey", ColumnType::Text, 50},
                     {"Location", ColumnType::Text, 100},
                     {"ParentDeviceKey", ColumnType::Long, 0}},
                    {}};
    jet::Table nodeDevice{"tblNodeDevice",
                          {{"NodeKey", ColumnType::Text, 50},
                           {"DeviceKey", ColumnType::Long, 0},
                           {"DeviceLib", ColumnType::Text, 50},
                           {"ImageID", ColumnType::Long, 0},
                           {"DeviceNode", ColumnType::Long, 0}},
                          {}};
    jet::Table video{"tblDeviceVideo",
                     {{"NodeKey", ColumnType::Text, 50},
                      {"NetworkIP", ColumnType::Text, 50},
                      {"NetworkPort", ColumnType::Long, 0},
                      {"DeviceAccount", ColumnType::Text, 50},
                      {"DevicePassword", ColumnType::Text, 50}},
                     {}};
    // Each device adds one row to each table under the same node key. An optional without a value
    // passes through as a null.
    for (const Device& d : devices) {
        node.rows.push_back({d.nodeKey, d.location, d.parentDeviceKey});
        nodeDevice.rows.push_back({d.nodeKey, d.deviceKey, d.deviceLib, d.imageId, d.deviceNode});
        video.rows.push_back({d.nodeKey, d.networkIp, d.networkPort, d.deviceAccount, d.devicePassword});
    }
    return {node, nodeDevice, video};
}

void writeAccessCatalogue(const std::filesystem::path& file, const std::vector<Device>& devices,
                          const std::optional<std::string>& password)
{
    jet::writeJetDatabase(file, catalogueTables(devices), password);
}

void writeSqliteCatalogue(const std::filesystem::path& file, const std::vector<Device>& devices)
{
    writeSqliteDatabase(file, catalogueTables(devices));
}

namespace {
// The SQLite ODBC driver reports REAL, FLOAT, DOUBLE and NUMERIC columns as
// SQL_DOUBLE, BIT and BOOLEAN as SQL_BIT, and DECIMAL, MONEY or any name it
// does not know as SQL_VARCHAR. NUMERIC(19,4) is SQL Server's money; SQLite
// keeps it as a double.
std::string declaredType(const jet::Column& column)
{
    // No default label, so a compiler can warn when a new ColumnType is left out; the throw after
    // the switch catches a value that matches no case.
    switch (column.type) {
    case jet::ColumnType::Text:
        return "VARCHAR(" + std::to_string(column.textLength) + ")";
    case jet::ColumnType::Long:
        return "INTEGER";
    case jet::ColumnType::Integer:
        return "SMALLINT";
    case jet::ColumnType::Single:
        return "REAL";
    case jet::ColumnType::Double:
        return "DOUBLE";
    case jet::ColumnType::Currency:
        return "NUMERIC(19,4)";
    case jet::ColumnType::Boolean:
        return "BIT";
    case jet::ColumnType::DateTime:
        return "DATETIME";
    }
    throw std::logic_error("unknown column type");
}
}

// Table and column names go into the SQL unquoted, so they must be plain identifiers. Values are
// bound as parameters and may hold anything. CREATE TABLE fails if the file already has a table of
// that name.
void writeSqliteDatabase(const std::filesystem::path& file, const std::vector<jet::Table>& tables)
{
    SqliteDatabase db(file.string());
    for (const jet::Table& table : tables) {
        std::string create = "CREATE TABLE " + table.name + " (";
        std::string insert = "INSERT INTO " + table.name + " VALUES (";
        // Both statements grow together without their closing bracket, which is added on use.
        // Columns Id (Long) and Name (Text, 50) of a table t give "CREATE TABLE t (Id INTEGER,
        // Name VARCHAR(50)" and "INSERT INTO t VALUES (?,?".
        for (std::size_t i = 0; i < table.columns.size(); ++i) {
            create += (i ? ", " : "") + table.columns[i].name + " " + declaredType(table.columns[i]);
            insert += i ? ",?" : "?";
        }
        db.execute(create + ")");
        for (const jet::Row& values : table.rows) {
            // A fresh statement for each row, so no value bound for the row before can carry over.
            SqliteStatement row(db, insert + ")");
            for (std::size_t i = 0; i < values.size(); ++i) {
                // SQLite numbers its parameters from 1, the row's values count from 0.
                const int parameter = static_cast<int>(i + 1);
                // Tests whether there is a value, not whether it is empty: an empty string is
                // stored as text, only nullopt as NULL.
                if (values[i])
                    row.bind(parameter, *values[i]);
                else
                    row.bindNull(parameter);
            }
            // The insert takes place here, once the values are bound.
            row.step();
        }
    }
}

// Starts at the current row and leaves the recordset at its end, so a second call on it returns
// nothing.
std::vector<Device> readDevices(Recordset& rows)
{
    std::vector<Device> devices;
    while (!rows.Eof()) {
        // The order follows Device's members. Node key and location are plain strings there, so
        // value() throws on a null in either; the other fields keep a null as nullopt.
        devices.push_back({rows.Fields("tblNode.NodeKey").value(), rows.Fields("Location").value(),
                           rows.Fields("ParentDeviceKey"), rows.Fields("DeviceKey"), rows.Fields("DeviceLib"),
                           rows.Fields("ImageID"), rows.Fields("DeviceNode"), rows.Fields("NetworkIP"),
                           rows.Fields("NetworkPort"), rows.Fields("DeviceAccount"), rows.Fields("DevicePassword")});
        rows.MoveNext();
    }
    return devices;
}

// The password goes in unquoted, so it must hold no semicolon or leading quote.
std::string accessConnectionString(const std::filesystem::path& file, const std::string& password)
{
    return "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + file.string()
           + ";Persist Security Info=False;User ID=admin;Jet OLEDB:Database Password=" + password + ";";
}

std::filesystem::path monitorMdb()
{
    const std::filesystem::path file = MONITOR_MDB;
    if (!std::filesystem::is_regular_file(file))
        throw std::runtime_error(file.string() + " is missing: ./test.sh fetches the test data (scripts/test-data.sh)");
    return file;
}

std::string sqlServerConnectionString(const std::string& catalog, const std::string& dataSource,
                                      const std::string& timeout)
{
    return "Provider=SQLOLEDB.1;User ID=gvoseiqv;Password=plinthcod;Initial Catalog=" + catalog + ";Data Source="
           + dataSource + ";Connection Timeout=" + timeout
           + ";Use Procedure for Prepare=1;Auto Translate=True;Packet Size=4096;";
}

ScratchDir::ScratchDir()
{
    // mkdtemp overwrites the six X's in place with a unique ending, so it needs a writable string;
    // afterwards pattern holds the real directory name.
    std::string pattern = (std::filesystem::temp_directory_path() / "catalogue-XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("cannot create a scratch directory");
    path_ = pattern;
}

ScratchDir::~ScratchDir()
{
    // The error_code overload reports a failed removal instead of throwing, as an exception
    // leaving a destructor would end the test program.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

// Compares all eleven members through tuples of references, without copying. A member added to
// Device must be added here too, or differences in it go unnoticed. Null and empty text count as
// different.
bool operator==(const Device& a, const Device& b)
{
    auto tie = [](const Device& d) {
        return std::tie(d.nodeKey, d.location, d.parentDeviceKey, d.deviceKey, d.deviceLib, d.imageId, d.deviceNode,
                        d.networkIp, d.networkPort, d.deviceAccount, d.devicePassword);
    };
    return tie(a) == tie(b);
}

// The data-access layer, the same cases through both back ends: an Access
// file written by mdbwrite (Jet), and an SQLite file reached through the
// SQLite ODBC driver, which stands in for SQL Server's.
#include "CatalogueFiles.h"
#include "DataAccess.h"
#include "Failure.h"
#include "JetDatabaseWriter.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <ostream>

using testing::HasSubstr;
using testing::ThrowsMessage;

namespace {

struct Backend {
    const char* name;
    const char* odbcDriver; // the setting DBOdbcDriver
    // Writes the devices as this back end's catalogue and returns its connection string.
    std::function<std::string(const std::filesystem::path& dir, const std::vector<Device>&)> catalogue;
    // A database of this back end without the catalogue's tables.
    std::function<std::string(const std::filesystem::path& dir)> otherDatabase;
};

void PrintTo(const Backend& backend, std::ostream* os) { *os << backend.name; }

const Backend Jet{
    "Jet", "FreeTDS",
    [](const std::filesystem::path& dir, const std::vector<Device>& devices) {
        writeAccessCatalogue(dir / "Catalogue.mdb", devices);
        return accessConnectionString(dir / "Catalogue.mdb");
    },
    [](const std::filesystem::path& dir) {
        jet::writeJetDatabase(dir / "Other.mdb", {jet::Table{"tblOther", {{"Id", jet::ColumnType::Long, 0}}, {{"1"}}}});
        return accessConnectionString(dir / "Other.mdb");
    }};

const Backend Odbc{
    "Odbc", "SQLite3",
    [](const std::filesystem::path& dir, const std::vector<Device>& devices) {
        writeSqliteCatalogue(dir / "EPGQ4.sqlite", devices);
        return sqlServerConnectionString((dir / "EPGQ4.sqlite").string());
    },
    [](const std::filesystem::path& dir) { return sqlServerConnectionString((dir / "empty.sqlite").string()); }};

class DataAccess : public testing::TestWithParam<Backend> {
protected:
    // Opens the connection and the catalogue query on the devices' catalogue.
    void openQuery(const std::vector<Device>& devices)
    {
        connection.Open(GetParam().catalogue(dir.path(), devices), "", "", -1);
        rows.Open(CatalogueQuery, connection, -1, -1, -1);
    }

    ScratchDir dir;
    Connection connection{GetParam().odbcDriver};
    Recordset rows;
};

TEST_P(DataAccess, ReadsThreeDevicesInQueryOrder)
{
    openQuery(threeDevices());
    EXPECT_EQ(readDevices(rows), threeDevices());
    rows.Close();
    connection.Close();
    EXPECT_FALSE(connection.isOpen());
}

TEST_P(DataAccess, SharedColumnIsReachableQualifiedAndPlainInAnyCase)
{
    openQuery(threeDevices());
    EXPECT_EQ(rows.Fields("tblNode.NodeKey"), "A3!B1!C1!D1");
    EXPECT_EQ(rows.Fields("tblDeviceVideo.NodeKey"), "A3!B1!C1!D1");
    EXPECT_EQ(rows.Fields("NodeKey"), "A3!B1!C1!D1");
    EXPECT_EQ(rows.Fields("networkport"), "80");
}

TEST_P(DataAccess, EmptyCatalogueIsAtEofAtOnce)
{
    openQuery({});
    EXPECT_TRUE(rows.Eof());
    EXPECT_THAT([&] { rows.Fields("Location"); }, ThrowsMessage<Failure>(data_access_text::NoCurrentRecord));
}

TEST_P(DataAccess, NullValueIsNullopt)
{
    auto devices = threeDevices();
    devices[1].devicePassword = std::nullopt;
    openQuery(devices);
    rows.MoveNext();
    EXPECT_EQ(rows.Fields("DevicePassword"), std::nullopt);
    EXPECT_EQ(rows.Fields("DeviceAccount"), "admin");
}

// Text that Jet 4 stores in each of its forms: compressed ASCII, short ASCII
// as UCS-2, compressed Latin-1, and UCS-2 beyond Latin-1.
TEST_P(DataAccess, TextReadsBackWhole)
{
    const std::vector<std::string> locations{"Gate house", "A1", "Caf\xc3\xa9 entr\xc3\xa9\x65", "\xce\xa9mega \xe6\x9d\xb1"};
    auto devices = manyDevices(static_cast<int>(locations.size()));
    for (std::size_t i = 0; i < locations.size(); ++i)
        devices[i].location = locations[i];
    openQuery(devices);
    std::vector<std::string> read;
    for (const Device& device : readDevices(rows))
        read.push_back(device.location);
    auto expected = locations;
    std::sort(expected.begin(), expected.end());
    std::sort(read.begin(), read.end());
    EXPECT_EQ(read, expected);
}

TEST_P(DataAccess, FieldNotInTheResultFails)
{
    openQuery(threeDevices());
    EXPECT_THAT([&] { rows.Fields("DomeType"); }, ThrowsMessage<Failure>(data_access_text::ItemNotFound));
}

TEST_P(DataAccess, CloseOfNeverOpenedRecordsetFails)
{
    EXPECT_THAT([&] { rows.Close(); }, ThrowsMessage<Failure>(data_access_text::ObjectClosed));
    EXPECT_THAT([&] { rows.Eof(); }, ThrowsMessage<Failure>(data_access_text::ObjectClosed));
}

TEST_P(DataAccess, RecordsetNeedsAnOpenConnection)
{
    EXPECT_THAT([&] { rows.Open(CatalogueQuery, connection); },
                ThrowsMessage<Failure>(data_access_text::ConnectionUnusable));
    EXPECT_THAT([&] { rows.Close(); }, ThrowsMessage<Failure>(data_access_text::ObjectClosed));
}

TEST_P(DataAccess, MissingTableFailsOnOpenOfTheQuery)
{
    connection.Open(GetParam().otherDatabase(dir.path()), "", "");
    EXPECT_THAT([&] { rows.Open(CatalogueQuery, connection); }, ThrowsMessage<Failure>(HasSubstr("tblNode")));
    EXPECT_THAT([&] { rows.Close(); }, ThrowsMessage<Failure>(data_access_text::ObjectClosed));
}

INSTANTIATE_TEST_SUITE_P(Backends, DataAccess, testing::Values(Jet, Odbc),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace

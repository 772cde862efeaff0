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
#include <iterator>
#include <ostream>

using testing::HasSubstr;
using testing::ThrowsMessage;

namespace {

// The suite's parameter: each TEST_P below runs once for each Backend listed at the end of the
// file, so a new back end needs only a value of this type and a place in that list.
struct Backend {
    const char* name;
    const char* odbcDriver; // the setting DBOdbcDriver
    // Writes the tables as this back end's database and returns its connection string.
    std::function<std::string(const std::filesystem::path& dir, const std::vector<jet::Table>&)> database;
    // Whether its database has single-precision and decimal columns. The
    // SQLite ODBC driver reports neither: REAL and NUMERIC columns arrive as
    // SQL_DOUBLE, DECIMAL and MONEY as SQL_VARCHAR.
    bool singleAndDecimal;
};

void PrintTo(const Backend& backend, std::ostream* os) { *os << backend.name; }

const Backend Jet{"Jet", "FreeTDS",
                  [](const std::filesystem::path& dir, const std::vector<jet::Table>& tables) {
                      // The writer gets no password, while the connection string carries
                      // accessConnectionString's default one.
                      jet::writeJetDatabase(dir / "Catalogue.mdb", tables);
                      return accessConnectionString(dir / "Catalogue.mdb");
                  },
                  true};

const Backend Odbc{"Odbc", "SQLite3",
                   [](const std::filesystem::path& dir, const std::vector<jet::Table>& tables) {
                       // The SQLite file's path takes the place of the SQL Server catalogue name.
                       writeSqliteDatabase(dir / "EPGQ4.sqlite", tables);
                       return sqlServerConnectionString((dir / "EPGQ4.sqlite").string());
                   },
                   false};

// GoogleTest makes a new fixture for each test, so each has its own directory, connection and
// recordset, all unopened until the test opens them.
class DataAccess : public testing::TestWithParam<Backend> {
protected:
    // Opens the connection and the catalogue query on the devices' catalogue.
    void openQuery(const std::vector<Device>& devices)
    {
        // The database call writes the file and returns its connection string, so the file is
        // there before Open runs.
        connection.Open(GetParam().database(dir.path(), catalogueTables(devices)), "", "", -1);
        rows.Open(CatalogueQuery, connection, -1, -1, -1);
    }

    // Members are destroyed in reverse order: the recordset, then the connection, and the
    // directory last, after its users are gone. Keep dir first.
    ScratchDir dir;
    Connection connection{GetParam().odbcDriver};
    Recordset rows;
};

TEST_P(DataAccess, ReadsThreeDevicesInQueryOrder)
{
    openQuery(threeDevices());
    // Compares order as well as content, all fields of each device.
    EXPECT_EQ(readDevices(rows), threeDevices());
    rows.Close();
    connection.Close();
    EXPECT_FALSE(connection.isOpen());
}

TEST_P(DataAccess, SharedColumnIsReachableQualifiedAndPlainInAnyCase)
{
    openQuery(threeDevices());
    // More than one table has a NodeKey column. Each qualified name must find its own, and the
    // plain name must still find one.
    EXPECT_EQ(rows.Fields("tblNode.NodeKey"), "A3!B1!C1!D1");
    EXPECT_EQ(rows.Fields("tblDeviceVideo.NodeKey"), "A3!B1!C1!D1");
    EXPECT_EQ(rows.Fields("NodeKey"), "A3!B1!C1!D1");
    EXPECT_EQ(rows.Fields("networkport"), "80");
    // The way through an ordinal must reach the same value as the lookup by name.
    EXPECT_EQ(rows.FieldAt(rows.FieldOrdinal("tblDeviceVideo.NodeKey")), "A3!B1!C1!D1");
    EXPECT_EQ(rows.FieldAt(rows.FieldOrdinal("networkport")), "80");
}

TEST_P(DataAccess, EmptyCatalogueIsAtEofAtOnce)
{
    openQuery({});
    EXPECT_TRUE(rows.Eof());
    EXPECT_THAT([&] { rows.Fields("Location"); }, ThrowsMessage<Failure>(data_access_text::NoCurrentRecord));
    // Finding a column needs no current row, so this must succeed even at the end. It stands
    // outside the lambda so that the failure expected next can come from FieldAt alone.
    const std::size_t location = rows.FieldOrdinal("Location");
    EXPECT_THAT([&] { rows.FieldAt(location); }, ThrowsMessage<Failure>(data_access_text::NoCurrentRecord));
}

TEST_P(DataAccess, NullValueIsNullopt)
{
    auto devices = threeDevices();
    devices[1].devicePassword = std::nullopt;
    openQuery(devices);
    // The null is in the second device, so step past the first.
    rows.MoveNext();
    EXPECT_EQ(rows.Fields("DevicePassword"), std::nullopt);
    // The column beside the null still reads, so the null stays confined to its own field.
    EXPECT_EQ(rows.Fields("DeviceAccount"), "admin");
}

// Text that Jet 4 stores in each of its forms: compressed ASCII, short ASCII
// as UCS-2, compressed Latin-1, and UCS-2 beyond Latin-1.
TEST_P(DataAccess, TextReadsBackWhole)
{
    // The last e of the third text is written \x65 because a hex escape takes in every hex digit
    // that follows: \xa9e would be read as one escape too large for a char.
    const std::vector<std::string> locations{"Gate house", "A1", "Caf\xc3\xa9 entr\xc3\xa9\x65", "\xce\xa9mega \xe6\x9d\xb1"};
    auto devices = manyDevices(static_cast<int>(locations.size()));
    for (std::size_t i = 0; i < locations.size(); ++i)
        devices[i].location = locations[i];
    openQuery(devices);
    std::vector<std::string> read;
    for (const Device& device : readDevices(rows))
        read.push_back(device.location);
    // Both sides are sorted, as the test is about the text and not about the order of the rows.
    auto expected = locations;
    std::sort(expected.begin(), expected.end());
    std::sort(read.begin(), read.end());
    EXPECT_EQ(read, expected);
}

// A value of a type as written and as it must read back.
struct ValueCase {
    jet::ColumnType type;
    std::string written;
    std::string read;
};

// Numbers come back in their shortest form: a Single 1.1 without the digits a wider type would
// show, an exponent with a sign and at least two digits (1e-7 as 1E-07). The large negative
// Currency is the type's lowest value, the smallest 64-bit integer divided by 10000. Booleans go
// in as 1 or 0 and come back as True or False.
const std::vector<ValueCase> ValueCases{
    {jet::ColumnType::Single, "1.1", "1.1"},
    {jet::ColumnType::Single, "0.1", "0.1"},
    {jet::ColumnType::Single, "-3.5", "-3.5"},
    {jet::ColumnType::Single, "3.4028235e38", "3.4028235E+38"},
    {jet::ColumnType::Double, "0.3", "0.3"},
    {jet::ColumnType::Double, "1e-7", "1E-07"},
    {jet::ColumnType::Double, "0.0001", "0.0001"},
    {jet::ColumnType::Double, "1000000", "1000000"},
    {jet::ColumnType::Double, "123456789.123", "123456789.123"},
    {jet::ColumnType::Currency, "12.5", "12.5"},
    {jet::ColumnType::Currency, "3", "3"},
    {jet::ColumnType::Currency, "0.0001", "0.0001"},
    {jet::ColumnType::Currency, "-922337203685477.5808", "-922337203685477.5808"},
    {jet::ColumnType::Boolean, "1", "True"},
    {jet::ColumnType::Boolean, "0", "False"},
};

// A column for each type after the Id; a row fills its case's column only
// (and a Yes/No, which is never null).
const std::vector<jet::Column> ValueColumns{{"SingleValue", jet::ColumnType::Single},
                                            {"DoubleValue", jet::ColumnType::Double},
                                            {"CurrencyValue", jet::ColumnType::Currency},
                                            {"YesNoValue", jet::ColumnType::Boolean}};

// The result of the search is used unchecked, so ValueColumns must have a column of the type, and
// just one, since the first match is taken.
std::string columnOf(jet::ColumnType type)
{
    return std::find_if(ValueColumns.begin(), ValueColumns.end(), [&](const auto& c) { return c.type == type; })->name;
}

jet::Table valueTable(const std::vector<ValueCase>& cases)
{
    jet::Table table{"tblValues", {{"Id", jet::ColumnType::Long}}, {}};
    table.columns.insert(table.columns.end(), ValueColumns.begin(), ValueColumns.end());
    for (const ValueCase& c : cases) {
        // The Id is the number of rows so far, counting from 0. The row needs one entry for each
        // column, so a column added to ValueColumns needs one here too.
        jet::Row row{std::to_string(table.rows.size()), std::nullopt, std::nullopt, std::nullopt, "0"};
        // Starts at 1 to leave the Id alone. When all cases are used, the third, Single -3.5,
        // becomes the row 2, -3.5, null, null, 0.
        for (std::size_t i = 1; i < table.columns.size(); ++i)
            if (table.columns[i].type == c.type)
                row[i] = c.written;
        table.rows.push_back(row);
    }
    return table;
}

TEST_P(DataAccess, ValuesReadBackInTheirTextForm)
{
    std::vector<ValueCase> cases;
    // A back end without single-precision and decimal columns skips those cases: Odbc runs the 7
    // Double and Boolean ones of the 15, Jet all of them.
    std::copy_if(ValueCases.begin(), ValueCases.end(), std::back_inserter(cases),
                 [this](const ValueCase& c) {
                     return GetParam().singleAndDecimal
                            || (c.type != jet::ColumnType::Single && c.type != jet::ColumnType::Currency);
                 });
    connection.Open(GetParam().database(dir.path(), {valueTable(cases)}), "", "");
    // Ordering by Id brings the rows back in the order of the cases, which the loop relies on to
    // pair them.
    rows.Open("select * from tblValues order by Id", connection);
    for (const ValueCase& c : cases) {
        // Stops the test when rows run out, because reading a field without a current row throws.
        ASSERT_FALSE(rows.Eof());
        EXPECT_EQ(rows.Fields(columnOf(c.type)), c.read) << columnOf(c.type) << " written as " << c.written;
        rows.MoveNext();
    }
    EXPECT_TRUE(rows.Eof());
}

TEST_P(DataAccess, FieldNotInTheResultFails)
{
    openQuery(threeDevices());
    EXPECT_THAT([&] { rows.Fields("DomeType"); }, ThrowsMessage<Failure>(data_access_text::ItemNotFound));
    EXPECT_THAT([&] { rows.FieldOrdinal("DomeType"); }, ThrowsMessage<Failure>(data_access_text::ItemNotFound));
    // The catalogue's tables have 3 + 5 + 5 = 13 columns, so counting from 0 the last possible
    // ordinal is 12.
    EXPECT_THAT([&] { rows.FieldAt(13); }, ThrowsMessage<Failure>(data_access_text::ItemNotFound));
}

TEST_P(DataAccess, CloseOfNeverOpenedRecordsetFails)
{
    EXPECT_THAT([&] { rows.Close(); }, ThrowsMessage<Failure>(data_access_text::ObjectClosed));
    // Eof fails too, so a recordset never opened cannot be taken for an empty result.
    EXPECT_THAT([&] { rows.Eof(); }, ThrowsMessage<Failure>(data_access_text::ObjectClosed));
}

TEST_P(DataAccess, RecordsetNeedsAnOpenConnection)
{
    // The fixture's connection has not been opened at this point.
    EXPECT_THAT([&] { rows.Open(CatalogueQuery, connection); },
                ThrowsMessage<Failure>(data_access_text::ConnectionUnusable));
    // The failed Open must leave the recordset closed, not half open.
    EXPECT_THAT([&] { rows.Close(); }, ThrowsMessage<Failure>(data_access_text::ObjectClosed));
}

TEST_P(DataAccess, MissingTableFailsOnOpenOfTheQuery)
{
    // A valid database that lacks the catalogue's tables: the connection opens, and the failure
    // must come from the query.
    const jet::Table other{"tblOther", {{"Id", jet::ColumnType::Long}}, {{"1"}}};
    connection.Open(GetParam().database(dir.path(), {other}), "", "");
    // Only the table's name is looked for, so each back end may word the rest of the message its
    // own way.
    EXPECT_THAT([&] { rows.Open(CatalogueQuery, connection); }, ThrowsMessage<Failure>(HasSubstr("tblNode")));
    EXPECT_THAT([&] { rows.Close(); }, ThrowsMessage<Failure>(data_access_text::ObjectClosed));
}

// The back end's name ends the test's name, as in Backends/DataAccess.NullValueIsNullopt/Jet,
// which allows running one back end by filter.
INSTANTIATE_TEST_SUITE_P(Backends, DataAccess, testing::Values(Jet, Odbc),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace

// What only the Jet back end does: resolving the file's path, the database
// password, files that are no catalogue or no Access file, and Monitor.mdb, a
// real Access file from Debian's mrtg-contrib.
#include "CatalogueFiles.h"
#include "DataAccess.h"
#include "Failure.h"
#include "JetDatabaseWriter.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>

using testing::HasSubstr;
using testing::ThrowsMessage;

namespace {

// Each test gets its own scratch folder and a fresh, still closed connection and recordset, so a
// failed open in one test cannot affect another.
class JetDataAccess : public testing::Test {
protected:
    // The file name is fixed, so a test has one catalogue at a time. Without a password argument
    // the file is written unprotected.
    std::filesystem::path catalogue(const std::vector<Device>& devices,
                                     const std::optional<std::string>& password = std::nullopt)
    {
        const auto file = dir.path() / "Catalogue.mdb";
        writeAccessCatalogue(file, devices, password);
        return file;
    }

    // Opens the connection and the catalogue query on it.
    void openQuery(const std::string& connectionString)
    {
        // Passes the optional trailing arguments that other tests here leave out, so both ways of
        // calling Open are used.
        connection.Open(connectionString, "", "", -1);
        rows.Open(CatalogueQuery, connection, -1, -1, -1);
    }

    // Declared first and therefore destroyed last: the recordset goes, then the connection, and
    // only then the folder that holds their file.
    ScratchDir dir;
    Connection connection{"FreeTDS"};
    Recordset rows;
};

// Jet reports each column's table, so a name qualified with the wrong one is not found.
TEST_F(JetDataAccess, ColumnQualifiedWithAnotherTableFails)
{
    // NetworkIP is a column of tblDeviceVideo, so the bare name exists in the result and only the
    // table in front of it is wrong.
    openQuery(accessConnectionString(catalogue(threeDevices())));
    EXPECT_THAT([&] { rows.Fields("tblNode.NetworkIP"); }, ThrowsMessage<Failure>(data_access_text::ItemNotFound));
}

TEST_F(JetDataAccess, BackslashesAndDotDotInDataSourceAreResolved)
{
    catalogue(threeDevices());
    std::filesystem::create_directory(dir.path() / "bin");
    // Mixes the system's own separators with Windows ones, ending in bin\..\Catalogue.mdb, which
    // has to lead back to the file beside bin. On Linux a backslash is an ordinary character in a
    // file name, so without conversion no such file would be found.
    const std::string dataSource = (dir.path() / "bin").string() + "\\..\\Catalogue.mdb";
    openQuery(accessConnectionString(dataSource));
    EXPECT_EQ(readDevices(rows).size(), 3u);
}

TEST_F(JetDataAccess, DatabasePasswordMustMatch)
{
    // The first attempt below differs only in the case of one letter, so the comparison must be
    // case-sensitive.
    const auto file = catalogue(threeDevices(), "Kestrel7");
    EXPECT_THAT([&] { connection.Open(accessConnectionString(file, "kestrel7"), "", ""); },
                ThrowsMessage<Failure>(data_access_text::InvalidPassword));
    EXPECT_THAT([&] { connection.Open(accessConnectionString(file, ""), "", ""); },
                ThrowsMessage<Failure>(data_access_text::InvalidPassword));
    // The same connection object is used after two refusals, so a failed Open must leave it fit
    // for another try.
    openQuery(accessConnectionString(file, "Kestrel7"));
    EXPECT_EQ(readDevices(rows).size(), 3u);
}

TEST_F(JetDataAccess, FileWithoutPasswordOpensWhateverPasswordIsGiven)
{
    // A superfluous password is ignored rather than refused.
    openQuery(accessConnectionString(catalogue(threeDevices()), "anything"));
    EXPECT_FALSE(rows.Eof());
}

// Files the connection must refuse with a clear description, never a crash.
struct BadFile {
    const char* name;
    // Receives a path at which nothing exists yet; the missing-file case leaves it that way.
    std::function<void(const std::filesystem::path& file)> make; // writes the file, or nothing
    const char* expected;
};

// GoogleTest finds this by argument-dependent lookup and shows the name; otherwise it would print
// the struct's raw bytes.
void PrintTo(const BadFile& c, std::ostream* os)
{
    *os << c.name;
}


// Adds GetParam() to the fixture, so every bad file is tried with its own folder and connection.
class JetBadFile : public JetDataAccess, public testing::WithParamInterface<BadFile> {};

std::string monitorBytes()
{
    // Binary mode and the stream-buffer iterator keep every byte, whitespace included, so the cuts
    // made from this string fall at exact offsets.
    std::ifstream in(monitorMdb(), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void writeBytes(const std::filesystem::path& file, const std::string& bytes)
{
    // The temporary stream closes at the end of the statement, so the bytes are on file before the
    // connection opens it.
    std::ofstream(file, std::ios::binary) << bytes;
}

TEST_P(JetBadFile, OpenFailsClearly)
{
    const auto file = dir.path() / "Bad.mdb";
    GetParam().make(file);
    EXPECT_THAT([&] { connection.Open(accessConnectionString(file), "", ""); },
                ThrowsMessage<Failure>(HasSubstr(GetParam().expected)));
    // The refusal must also leave no half-open connection behind.
    EXPECT_FALSE(connection.isOpen());
}

// The names become part of the test names, so they may hold only letters, digits and underscores.
// With 4096-byte pages, 5000 bytes keep the first page and 904 bytes of the second, and 20000 keep
// four pages and 3616 bytes of the fifth. The wiped case overwrites bytes 8192 to 12287, the third
// page, and keeps the file's length.
INSTANTIATE_TEST_SUITE_P(
    Files, JetBadFile,
    testing::Values(
        BadFile{"Missing", [](const auto&) {}, "Could not find file"},
        BadFile{"Directory", [](const auto& f) { std::filesystem::create_directory(f); }, "Could not find file"},
        BadFile{"Text", [](const auto& f) { writeBytes(f, "NodeKey,Location\nA1,Gate\n"); },
                "Unrecognized database format"},
        BadFile{"Empty", [](const auto& f) { writeBytes(f, ""); }, "Unrecognized database format"},
        BadFile{"CutAfterHeader", [](const auto& f) { writeBytes(f, monitorBytes().substr(0, 5000)); },
                "is damaged"},
        BadFile{"CutInCatalogue", [](const auto& f) { writeBytes(f, monitorBytes().substr(0, 20000)); },
                "is damaged"},
        BadFile{"CatalogueDefinitionWiped",
                [](const auto& f) {
                    std::string bytes = monitorBytes();
                    std::fill(bytes.begin() + 2 * 4096, bytes.begin() + 3 * 4096, '\xff');
                    writeBytes(f, bytes);
                },
                "is damaged"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MonitorMdb, OwnTableReadsBack)
{
    Connection connection("FreeTDS");
    connection.Open(accessConnectionString(monitorMdb()), "", "");
    Recordset rows;
    rows.Open("select * from Monitor_Authenticate", connection);
    ASSERT_FALSE(rows.Eof());
    // Every value arrives as text whatever its column type: numbers as digits, yes/no columns as
    // True or False, dates as year-month-day with the time.
    EXPECT_EQ(rows.Fields("ID"), "1");
    EXPECT_EQ(rows.Fields("LineNumber"), "1234567890");
    EXPECT_EQ(rows.Fields("LinePassword"), "12345678");
    EXPECT_EQ(rows.Fields("EMail_Address"), "nobody@sunnyline.co.za");
    EXPECT_EQ(rows.Fields("Graph_Day"), "True");
    EXPECT_EQ(rows.Fields("Graph_EMail"), "False");
    EXPECT_EQ(rows.Fields("LastVisit"), "2000-06-17 20:36:24");
    EXPECT_EQ(rows.Fields("Monitor_Authenticate.Comment"),
              "Example Circuit Added For Monitor Example To Potential New Clients");
    // The table has a single row. Stepping past it is allowed and sets Eof; only a further step,
    // with no current row, fails.
    rows.MoveNext();
    EXPECT_TRUE(rows.Eof());
    EXPECT_THAT([&] { rows.MoveNext(); }, ThrowsMessage<Failure>(data_access_text::NoCurrentRecord));
}

TEST(MonitorMdb, CatalogueQueryFailsCleanly)
{
    Connection connection("FreeTDS");
    connection.Open(accessConnectionString(monitorMdb()), "", "");
    Recordset rows;
    EXPECT_THAT([&] { rows.Open(CatalogueQuery, connection); },
                ThrowsMessage<Failure>(HasSubstr("no such table: tblNode")));
    // A failed Open leaves the recordset closed, so closing it is an error of its own.
    EXPECT_THAT([&] { rows.Close(); }, ThrowsMessage<Failure>(data_access_text::ObjectClosed));
}

} // namespace

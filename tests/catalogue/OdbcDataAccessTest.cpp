// The data-access layer through its ODBC back end, for real: the SQLite ODBC
// driver stands in for SQL Server's, reading an SQLite file named as the
// catalogue.
#include "CatalogueFiles.h"
#include "ConnectionProperties.h"
#include "DataAccess.h"
#include "odbc/OdbcSession.h"
#include "Failure.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using testing::HasSubstr;
using testing::Not;
using testing::ThrowsMessage;

namespace {

constexpr const char* SqliteDriver = "SQLite3";

std::string sqlServerString(const std::string& catalog, const std::string& dataSource = "(local)",
                            const std::string& timeout = "15")
{
    return "Provider=SQLOLEDB.1;User ID=gvoseiqv;Password=plinthcod;Initial Catalog=" + catalog + ";Data Source="
           + dataSource + ";Connection Timeout=" + timeout
           + ";Use Procedure for Prepare=1;Auto Translate=True;Packet Size=4096;";
}

// A loopback port with nothing listening on it.
int closedPort()
{
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(s);
    return ntohs(address.sin_port);
}

TEST(OdbcDataAccess, ReadsThreeDevicesInQueryOrder)
{
    ScratchDir dir;
    const auto file = dir.path() / "EPGQ4.sqlite";
    auto devices = threeDevices();
    devices[2].devicePassword = std::nullopt;
    writeSqliteCatalogue(file, devices);

    Connection connection(SqliteDriver);
    connection.Open(sqlServerString(file.string()), "", "", -1);
    Recordset rows;
    rows.Open(CatalogueQuery, connection, -1, -1, -1);
    EXPECT_EQ(readDevices(rows), devices);
    EXPECT_THAT([&] { rows.Fields("Missing"); }, ThrowsMessage<Failure>(data_access_text::ItemNotFound));
    rows.Close();
    connection.Close();
}

TEST(OdbcDataAccess, MissingTableFailsOnOpenOfTheQuery)
{
    ScratchDir dir;
    Connection connection(SqliteDriver);
    connection.Open(sqlServerString((dir.path() / "empty.sqlite").string()), "", "");
    Recordset rows;
    EXPECT_THAT([&] { rows.Open(CatalogueQuery, connection); }, ThrowsMessage<Failure>(HasSubstr("tblNode")));
}

TEST(OdbcDataAccess, UnreachableServerFailsWithTheDriversReason)
{
    Connection connection("FreeTDS");
    const std::string dataSource = "127.0.0.1," + std::to_string(closedPort());
    EXPECT_THAT([&] { connection.Open(sqlServerString("EPGQ4", dataSource, "5"), "", ""); },
                ThrowsMessage<Failure>(AllOf(HasSubstr("Unable to connect"), Not(HasSubstr("plinthcod")))));
    EXPECT_FALSE(connection.isOpen());
}

TEST(OdbcDataAccess, UnknownDriverFails)
{
    Connection connection("No Such Driver");
    EXPECT_THAT([&] { connection.Open(sqlServerString("EPGQ4"), "", ""); },
                ThrowsMessage<Failure>(HasSubstr("No Such Driver")));
}

// How the SQL Server string becomes the ODBC one.
struct OdbcStringCase {
    const char* name;
    std::string oleDb;
    std::string odbc;
};

void PrintTo(const OdbcStringCase& c, std::ostream* os)
{
    *os << c.name;
}


class OdbcConnectionString : public testing::TestWithParam<OdbcStringCase> {};

TEST_P(OdbcConnectionString, Translates)
{
    EXPECT_EQ(odbcConnectionString(ConnectionProperties::parse(GetParam().oleDb), "FreeTDS", "", ""),
              GetParam().odbc);
}

INSTANTIATE_TEST_SUITE_P(
    Strings, OdbcConnectionString,
    testing::Values(
        OdbcStringCase{"LocalIsLoopback1433", sqlServerString("EPGQ4"),
                       "Driver={FreeTDS};Server=127.0.0.1;Port=1433;Database=EPGQ4;UID=gvoseiqv;PWD=plinthcod;"},
        OdbcStringCase{"HostWithPort", "Provider=SQLOLEDB.1;Data Source=db.local,1533;Initial Catalog=C;",
                       "Driver={FreeTDS};Server=db.local;Port=1533;Database=C;UID=;PWD=;"},
        OdbcStringCase{"SpecialCharactersAreBraced",
                       "Provider=SQLOLEDB.1;User ID=\"a;b\";Password='p}w';Initial Catalog=C;Data Source=(local)",
                       "Driver={FreeTDS};Server=127.0.0.1;Port=1433;Database=C;UID={a;b};PWD={p}}w};"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace

// What only the ODBC back end does: reaching a server, naming its driver, and
// turning the SQL Server connection string into an ODBC one.
#include "CatalogueFiles.h"
#include "ConnectionProperties.h"
#include "DataAccess.h"
#include "Failure.h"
#include "LoopbackPort.h"
#include "OdbcSession.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using testing::HasSubstr;
using testing::Not;
using testing::ThrowsMessage;

namespace {

TEST(OdbcDataAccess, UnreachableServerFailsWithTheDriversReason)
{
    Connection connection("FreeTDS");
    const RefusingPort refusing;
    const std::string dataSource = "127.0.0.1," + std::to_string(refusing.port());
    // The message has to report the failed connect, yet must not repeat the password that the
    // connection string carries; both matchers look at the same Failure.
    EXPECT_THAT([&] { connection.Open(sqlServerConnectionString("EPGQ4", dataSource, "5"), "", ""); },
                ThrowsMessage<Failure>(AllOf(HasSubstr("Unable to connect"), Not(HasSubstr("plinthcod")))));
    EXPECT_FALSE(connection.isOpen());
}

TEST(OdbcDataAccess, UnknownDriverFails)
{
    Connection connection("No Such Driver");
    EXPECT_THAT([&] { connection.Open(sqlServerConnectionString("EPGQ4"), "", ""); },
                ThrowsMessage<Failure>(HasSubstr("No Such Driver")));
}

// How the SQL Server string becomes the ODBC one.
struct OdbcStringCase {
    const char* name;
    std::string oleDb;
    std::string odbc;
};

// GoogleTest finds this by argument-dependent lookup and prints a failing case by its name;
// without it the struct would be dumped as raw bytes.
void PrintTo(const OdbcStringCase& c, std::ostream* os)
{
    *os << c.name;
}


class OdbcConnectionString : public testing::TestWithParam<OdbcStringCase> {};

TEST_P(OdbcConnectionString, Translates)
{
    // Both trailing arguments are empty, so UID and PWD must come from the string itself; they
    // stay empty in HostWithPort, which has neither.
    EXPECT_EQ(odbcConnectionString(ConnectionProperties::parse(GetParam().oleDb), "FreeTDS", "", ""),
              GetParam().odbc);
}

// A data source without a port gets 1433, while db.local,1533 splits at the comma. Values with
// special characters go into braces: a;b becomes {a;b}, and in p}w the closing brace is doubled as
// well, giving {p}}w}. The lambda turns name into the test's suffix, so names must be unique and
// alphanumeric.
INSTANTIATE_TEST_SUITE_P(
    Strings, OdbcConnectionString,
    testing::Values(
        OdbcStringCase{"LocalIsLoopback1433", sqlServerConnectionString("EPGQ4"),
                       "Driver={FreeTDS};Server=127.0.0.1;Port=1433;Database=EPGQ4;UID=gvoseiqv;PWD=plinthcod;"},
        OdbcStringCase{"HostWithPort", "Provider=SQLOLEDB.1;Data Source=db.local,1533;Initial Catalog=C;",
                       "Driver={FreeTDS};Server=db.local;Port=1533;Database=C;UID=;PWD=;"},
        OdbcStringCase{"SpecialCharactersAreBraced",
                       "Provider=SQLOLEDB.1;User ID=\"a;b\";Password='p}w';Initial Catalog=C;Data Source=(local)",
                       "Driver={FreeTDS};Server=127.0.0.1;Port=1433;Database=C;UID={a;b};PWD={p}}w};"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace

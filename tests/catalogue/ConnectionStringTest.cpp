/*
 * Checks the connection strings built from the console's settings for SQL Server and Access. The
 * table compares the whole text, so a change in property order, defaults or quoting shows up
 * there. The last test parses the built strings with ConnectionProperties and expects each setting
 * back unchanged, which ties the builder's quoting to the parser's rules.
 */
#include "ConnectionProperties.h"
#include "ConnectionString.h"
#include "ConsoleSettings.h"

#include <gtest/gtest.h>

namespace {

// The name becomes part of the test's name, so it must be unique and made of letters, digits or
// underscores.
struct StringCase {
    const char* name;
    std::string kind;
    std::string fileName;
    std::string password;
    std::string expected;
};

// GoogleTest finds this by argument type and prints the name for a parameter, not its raw bytes.
void PrintTo(const StringCase& c, std::ostream* os)
{
    *os << c.name;
}


class ConnectionStringTable : public testing::TestWithParam<StringCase> {};

TEST_P(ConnectionStringTable, BuildsTheStringExactly)
{
    // Only the password is set, so the expected strings also pin the default login, catalogue,
    // data source and timeout.
    ConsoleSettings settings;
    settings.DBPassword = GetParam().password;
    EXPECT_EQ(buildConnectionString(GetParam().kind, "C:\\Bench\\Console", GetParam().fileName, settings),
              GetParam().expected);
}

const std::string SqlDefault = "Provider=SQLOLEDB.1;User ID=gvoseiqv;Password=plinthcod;Initial Catalog=EPGQ4;"
                               "Data Source=(local);Connection Timeout=15;Use Procedure for Prepare=1;"
                               "Auto Translate=True;Packet Size=4096;";

// A password with a semicolon is wrapped in double quotes; one starting with a quote also has that
// quote doubled, so "x becomes """x". The file name is never quoted: a;b.mdb goes in as it stands,
// and an empty name leaves the path ending in DB\. The ".." in the path is kept, not resolved.
INSTANTIATE_TEST_SUITE_P(
    Kinds, ConnectionStringTable,
    testing::Values(
        StringCase{"SqlServerIgnoresFileName", SqlServerKind, "Site.mdb", "plinthcod", SqlDefault},
        StringCase{"SqlServerChangedPassword", SqlServerKind, "", "n3w",
                   "Provider=SQLOLEDB.1;User ID=gvoseiqv;Password=n3w;Initial Catalog=EPGQ4;Data Source=(local);"
                   "Connection Timeout=15;Use Procedure for Prepare=1;Auto Translate=True;Packet Size=4096;"},
        StringCase{"Access", AccessKind, "Site.mdb", "plinthcod",
                   "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=C:\\Bench\\Console\\..\\DB\\Site.mdb;"
                   "Persist Security Info=False;User ID=admin;Jet OLEDB:Database Password=plinthcod;"},
        StringCase{"AccessEmptyName", AccessKind, "", "plinthcod",
                   "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=C:\\Bench\\Console\\..\\DB\\;"
                   "Persist Security Info=False;User ID=admin;Jet OLEDB:Database Password=plinthcod;"},
        StringCase{"AccessSemicolonNameUnchanged", AccessKind, "a;b.mdb", "plinthcod",
                   "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=C:\\Bench\\Console\\..\\DB\\a;b.mdb;"
                   "Persist Security Info=False;User ID=admin;Jet OLEDB:Database Password=plinthcod;"},
        StringCase{"AccessChangedPassword", AccessKind, "Site.mdb", "n3w",
                   "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=C:\\Bench\\Console\\..\\DB\\Site.mdb;"
                   "Persist Security Info=False;User ID=admin;Jet OLEDB:Database Password=n3w;"},
        StringCase{"SqlServerPasswordWithSemicolonIsQuoted", SqlServerKind, "", "pa;ss",
                   "Provider=SQLOLEDB.1;User ID=gvoseiqv;Password=\"pa;ss\";Initial Catalog=EPGQ4;"
                   "Data Source=(local);Connection Timeout=15;Use Procedure for Prepare=1;Auto Translate=True;"
                   "Packet Size=4096;"},
        StringCase{"AccessPasswordStartingWithAQuoteIsQuoted", AccessKind, "Site.mdb", "\"x",
                   "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=C:\\Bench\\Console\\..\\DB\\Site.mdb;"
                   "Persist Security Info=False;User ID=admin;Jet OLEDB:Database Password=\"\"\"x\";"}),
    [](const auto& info) { return std::string(info.param.name); });

// A setting reaches the provider whole, whatever it holds, and cannot add
// properties of its own.
TEST(ConnectionString, SettingsParseBackWhole)
{
    // Each value would be damaged if written bare: cut at the semicolon, trimmed of its outer
    // spaces, or taken for the start of a quoted value. a"b has its quote in the middle, where it
    // must stay as it is.
    for (const std::string value : {"pa;ss", " padded ", "'single", "\"double", "a\"b", "x;Provider=Other"}) {
        ConsoleSettings settings;
        settings.DBLogin = value;
        settings.DBPassword = value;
        settings.DBCatalog = value;
        const auto sql = ConnectionProperties::parse(buildConnectionString(SqlServerKind, "C:\\B", "", settings));
        EXPECT_EQ(sql.get("User ID"), value);
        EXPECT_EQ(sql.get("Password"), value);
        EXPECT_EQ(sql.get("Initial Catalog"), value);
        // The parser lets a later key win. Written bare, x;Provider=Other would end the login at x
        // and replace the provider with Other, and this line would fail.
        EXPECT_EQ(sql.get("Provider"), "SQLOLEDB.1");
        // Of the three settings, the password is the one checked in the Access string.
        const auto access
            = ConnectionProperties::parse(buildConnectionString(AccessKind, "C:\\B", "Site.mdb", settings));
        EXPECT_EQ(access.get("Jet OLEDB:Database Password"), value);
        EXPECT_EQ(access.get("Provider"), "Microsoft.Jet.OLEDB.4.0");
    }
}

} // namespace

#include "catalogue/ConnectionString.h"
#include "form/ConsoleSettings.h"

#include <gtest/gtest.h>

namespace {

struct StringCase {
    const char* name;
    std::string kind;
    std::string fileName;
    std::string password;
    std::string expected;
};

void PrintTo(const StringCase& c, std::ostream* os)
{
    *os << c.name;
}


class ConnectionStringTable : public testing::TestWithParam<StringCase> {};

TEST_P(ConnectionStringTable, BuildsTheStringExactly)
{
    ConsoleSettings settings;
    settings.DBPassword = GetParam().password;
    EXPECT_EQ(buildConnectionString(GetParam().kind, "C:\\Bench\\Console", GetParam().fileName, settings),
              GetParam().expected);
}

const std::string SqlDefault = "Provider=SQLOLEDB.1;User ID=gvoseiqv;Password=plinthcod;Initial Catalog=EPGQ4;"
                               "Data Source=(local);Connection Timeout=15;Use Procedure for Prepare=1;"
                               "Auto Translate=True;Packet Size=4096;";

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
                   "Persist Security Info=False;User ID=admin;Jet OLEDB:Database Password=n3w;"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace

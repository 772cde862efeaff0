/*
 * Checks how a connection string is split into properties and looked up by key, and that a
 * malformed string or an unknown provider fails with its own message.
 */
#include "ConnectionProperties.h"
#include "DataAccess.h"
#include "Failure.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using testing::ThrowsMessage;

namespace {

TEST(ConnectionProperties, ReadsTheAccessString)
{
    const auto p = ConnectionProperties::parse(
        "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=C:\\Bench\\Console\\..\\DB\\Site.mdb;Persist Security "
        "Info=False;User ID=admin;Jet OLEDB:Database Password=plinthcod;");
    // Keys are found in any case; an absent key gives nullopt, unlike a key with an empty value.
    EXPECT_EQ(p.get("provider"), "Microsoft.Jet.OLEDB.4.0");
    EXPECT_EQ(p.get("DATA SOURCE"), "C:\\Bench\\Console\\..\\DB\\Site.mdb");
    EXPECT_EQ(p.get("Jet OLEDB:Database Password"), "plinthcod");
    EXPECT_EQ(p.get("Initial Catalog"), std::nullopt);
}

TEST(ConnectionProperties, TrimsKeysAndUnquotesValues)
{
    // Inside quotes a semicolon is part of the value and a doubled quote stands for one, so
    // "a;""b" reads as a;"b. The empty part between the last semicolons is skipped.
    const auto p = ConnectionProperties::parse(" User ID = gv ; Password=\"a;\"\"b\" ;Data Source='x y';;");
    EXPECT_EQ(p.get("User ID"), "gv");
    EXPECT_EQ(p.get("Password"), "a;\"b");
    EXPECT_EQ(p.get("Data Source"), "x y");
}

TEST(ConnectionProperties, EmptyValueAndLaterKeyWins)
{
    const auto p = ConnectionProperties::parse("Data Source=;Password=a;password=b");
    EXPECT_EQ(p.get("Data Source"), "");
    EXPECT_EQ(p.get("Password"), "b");
}

TEST(ConnectionProperties, MalformedStringsFail)
{
    // In turn: a part without an equals sign, a value without a key, and a quote that is never
    // closed.
    for (const char* text : {"Provider=X;Site.mdb;", "=value", "Password=\"open"})
        EXPECT_THAT([&] { ConnectionProperties::parse(text); },
                    ThrowsMessage<Failure>(data_access_text::MalformedConnectionString))
            << text;
}

TEST(ConnectionProperties, UnknownProviderFailsOnOpen)
{
    Connection connection("FreeTDS");
    EXPECT_THAT([&] { connection.Open("Provider=MSDASQL;Data Source=x;", "", ""); },
                ThrowsMessage<Failure>(data_access_text::ProviderNotFound));
}

} // namespace

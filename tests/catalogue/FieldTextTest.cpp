// Decimal text as ODBC drivers hand it over for SQL Server's money, decimal
// and numeric columns; the SQLite ODBC driver used by the data-access tests
// reports no decimal type, so these forms do not come through it.
#include "FieldText.h"

#include <gtest/gtest.h>

namespace {

TEST(FieldText, DecimalLosesTrailingZerosOnly)
{
    const std::vector<std::pair<std::string, std::string>> cases{
        {"12.5000", "12.5"},
        {"3.0000", "3"},
        {"100", "100"},        // no scale: its zeros are digits
        {"100.0", "100"},
        {"0.0000", "0"},
        {"-.5000", "-0.5"},    // the zero before the point left out
        {".0001", "0.0001"},
        {"-922337203685477.5808", "-922337203685477.5808"},
    };
    for (const auto& [decimal, text] : cases)
        EXPECT_EQ(decimalText(decimal), text) << decimal;
}

} // namespace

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

// The general notation's edges, where plain decimals give way to exponents.
TEST(FieldText, NumbersInTheGeneralNotation)
{
    const std::vector<std::pair<double, std::string>> doubles{
        {0.3, "0.3"},         {-2.5, "-2.5"},           {0.00001, "0.00001"},   {0.000001, "1E-06"},
        {1e14, "100000000000000"}, {1e15, "1E+15"},     {123.456e20, "1.23456E+22"}, {0, "0"},
        {-1e-300, "-1E-300"},
    };
    for (const auto& [value, text] : doubles)
        EXPECT_EQ(doubleText(value), text) << text;
    const std::vector<std::pair<float, std::string>> singles{
        {1.1f, "1.1"}, {1234567.f, "1234567"}, {12345678.f, "1.2345678E+07"}, {1e-6f, "1E-06"},
    };
    for (const auto& [value, text] : singles)
        EXPECT_EQ(singleText(value), text) << text;
}

} // namespace

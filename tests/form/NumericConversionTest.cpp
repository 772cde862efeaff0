#include "FailureOf.h"
#include "NumericConversion.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

namespace {

struct Case {
    const char* name;
    std::string text;
    int bits;
    std::optional<std::int32_t> expected; // nullopt: fails with `failure`
    const char* failure = nullptr;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class NumericConversion : public ::testing::TestWithParam<Case> {};

TEST_P(NumericConversion, ConvertsOrFailsWithTheStandardText)
{
    const Case& c = GetParam();
    const auto convert = [&]() -> std::int32_t { return c.bits == 16 ? toInt16(c.text) : toInt32(c.text); };
    if (c.expected) {
        EXPECT_EQ(convert(), *c.expected);
        return;
    }
    EXPECT_EQ(failureOf(convert), c.failure) << "'" << c.text << "'";
}

INSTANTIATE_TEST_SUITE_P(
    Table, NumericConversion,
    ::testing::Values(
        Case{"HalfDownToEven", "80.5", 32, 80}, Case{"HalfUpToEven", "81.5", 32, 82},
        Case{"NegativeHalfToEven", "-2.5", 16, -2}, Case{"FractionRoundsToNearest", "80.6", 16, 81},
        Case{"BlanksAround", " 80 ", 32, 80}, Case{"TabsAround", "\t13.0\t", 16, 13},
        Case{"PlusSign", "+7", 16, 7}, Case{"Exponent", "1e3", 16, 1000},
        Case{"Empty", "", 16, std::nullopt, failure_text::TypeMismatch},
        Case{"OnlyBlanks", "   ", 32, std::nullopt, failure_text::TypeMismatch},
        Case{"Letters", "abc", 16, std::nullopt, failure_text::TypeMismatch},
        Case{"TrailingLetters", "80x", 32, std::nullopt, failure_text::TypeMismatch},
        Case{"BlankInside", "8 0", 32, std::nullopt, failure_text::TypeMismatch},
        Case{"DoubleSign", "+-1", 16, std::nullopt, failure_text::TypeMismatch},
        Case{"Infinity", "inf", 32, std::nullopt, failure_text::TypeMismatch},
        Case{"Int16Max", "32767", 16, 32767}, Case{"Int16Min", "-32768", 16, -32768},
        Case{"Over16Bits", "70000", 16, std::nullopt, failure_text::Overflow},
        Case{"RoundsOver16Bits", "32767.5", 16, std::nullopt, failure_text::Overflow},
        Case{"Int32Max", "2147483647", 32, 2147483647}, Case{"Int32Min", "-2147483648", 32, -2147483647 - 1},
        Case{"Over32Bits", "2147483648", 32, std::nullopt, failure_text::Overflow},
        Case{"Under32Bits", "-2147483649", 32, std::nullopt, failure_text::Overflow},
        Case{"HugeExponent", "1e400", 32, std::nullopt, failure_text::Overflow}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace

/*
 * Turns typed text into numbers and fits numbers into 16 or 32 bits. The text overloads run
 * parseNumber first and pass its double to the number overloads, which share roundToWidth, so both
 * ways round and overflow alike. The width is checked after rounding, not while parsing.
 */
#include "NumericConversion.h"

#include "Failure.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view trimBlanks(std::string_view text)
{
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

// The range is tested on the rounded value and before the cast, since casting a double outside the
// integer's range is undefined. For 16 bits, 2.5 gives 2, 3.5 gives 4, 32767.4 gives 32767, and
// 32767.5 rounds to 32768 and overflows.
template <typename Int>
Int roundToWidth(double value)
{
    if (!std::isfinite(value))
        throw Failure(failure_text::Overflow);
    // nearbyint rounds halves to even under the default rounding mode.
    const double rounded = std::nearbyint(value);
    if (rounded < static_cast<double>(std::numeric_limits<Int>::min())
        || rounded > static_cast<double>(std::numeric_limits<Int>::max()))
        throw Failure(failure_text::Overflow);
    return static_cast<Int>(rounded);
}

} // namespace

double parseNumber(std::string_view text)
{
    text = trimBlanks(text);
    // One optional sign, then a digit or a decimal point: this also keeps out
    // the "inf" and "nan" that from_chars would take.
    std::string_view digits = text;
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-'))
        digits.remove_prefix(1);
    if (digits.empty() || !(std::isdigit(static_cast<unsigned char>(digits.front())) || digits.front() == '.'))
        throw Failure(failure_text::TypeMismatch);
    if (text.front() == '+')
        text.remove_prefix(1); // from_chars takes no leading '+'
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value,
                                              std::chars_format::general);
    if (error == std::errc::result_out_of_range)
        throw Failure(failure_text::Overflow);
    // from_chars stops at the first character it cannot use, so without the test of end "12abc"
    // would read as 12.
    if (error != std::errc() || end != text.data() + text.size())
        throw Failure(failure_text::TypeMismatch);
    return value;
}

std::int16_t toInt16(double value) { return roundToWidth<std::int16_t>(value); }
std::int32_t toInt32(double value) { return roundToWidth<std::int32_t>(value); }
std::int16_t toInt16(std::string_view text) { return toInt16(parseNumber(text)); }
std::int32_t toInt32(std::string_view text) { return toInt32(parseNumber(text)); }

#pragma once
#include <cstdint>
#include <string_view>

// Text typed by the tester becomes a number only where a call needs one:
// blanks around it are ignored, a fraction rounds to the nearest whole number
// with halves to the even neighbour. Text that is no number fails with
// "Type mismatch", a number outside the width with "Overflow".
std::int16_t toInt16(std::string_view text);
std::int32_t toInt32(std::string_view text);

// The same rounding and range check for a number already held as one.
std::int16_t toInt16(double value);
std::int32_t toInt32(double value);

// Parses the number only (no rounding, no range check); "Type mismatch" when
// the text is no number.
double parseNumber(std::string_view text);

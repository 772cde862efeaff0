#pragma once
#include <cstdint>
#include <string>
#include <string_view>

// Values of a result row in their ordinary text form, the same from every
// back end.
std::string integerText(std::int64_t value);
// The shortest text that reads back as the same float ("1.1", not the
// digits of its double widening).
std::string singleText(float value);
// The shortest text that reads back as the same double.
std::string doubleText(double value);
// An exact decimal ("12.5000", "-.5", "100") without trailing fraction
// zeros or a bare point, and with a leading zero: "12.5", "-0.5", "100".
std::string decimalText(std::string_view decimal);
std::string booleanText(bool value);

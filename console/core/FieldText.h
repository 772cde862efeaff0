#pragma once
#include <cstdint>
#include <string>
#include <string_view>

// Values of a result row in their ordinary text form, the same from every
// back end.
std::string integerText(std::int64_t value);
// The shortest text that reads back as the same float ("1.1", not the
// digits of its double widening), plain up to 7 digits before the point,
// else with an exponent ("3.4028235E+38").
std::string singleText(float value);
// The shortest text that reads back as the same double, plain up to 15
// digits before the point and down to 0.00001, else with an exponent
// ("1E-07", "1E+15").
std::string doubleText(double value);
// An exact decimal ("12.5000", "-.5", "100") without trailing fraction
// zeros or a bare point, and with a leading zero: "12.5", "-0.5", "100".
std::string decimalText(std::string_view decimal);
std::string booleanText(bool value);

#pragma once
#include <cstdint>
#include <string>

// Numbers of a result row in their ordinary text form.
std::string integerText(std::int64_t value);
// The shortest text that reads back as the same double.
std::string realText(double value);

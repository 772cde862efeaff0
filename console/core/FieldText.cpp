#include "FieldText.h"

#include <charconv>

std::string integerText(std::int64_t value)
{
    return std::to_string(value);
}

std::string realText(double value)
{
    char buffer[32];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    return {buffer, end};
}

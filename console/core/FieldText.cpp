#include "FieldText.h"

#include <charconv>

namespace {
template <typename Number>
std::string shortestText(Number value)
{
    char buffer[32];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    return {buffer, end};
}
}

std::string integerText(std::int64_t value)
{
    return std::to_string(value);
}

std::string singleText(float value)
{
    return shortestText(value);
}

std::string doubleText(double value)
{
    return shortestText(value);
}

std::string decimalText(std::string_view decimal)
{
    if (decimal.find('.') != std::string_view::npos) {
        decimal.remove_suffix(decimal.size() - 1 - decimal.find_last_not_of('0'));
        if (decimal.back() == '.')
            decimal.remove_suffix(1);
    }
    const bool negative = decimal.starts_with('-');
    if (negative)
        decimal.remove_prefix(1);
    // Some drivers leave out the zero before the point.
    std::string text = decimal.empty() || decimal.front() == '.' ? "0" : "";
    text += decimal;
    return negative && text != "0" ? "-" + text : text;
}

std::string booleanText(bool value)
{
    return value ? "True" : "False";
}

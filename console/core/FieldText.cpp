#include "FieldText.h"

#include <charconv>

namespace {

// The shortest digits that read back as the same number, in the desktop's
// general notation: plain decimals ("0.0001", "1000000") while the decimal
// exponent lies from -5 to below `fixedDigits`, else one digit before the
// point and a signed exponent of at least two digits ("1E-07", "3.4028235E+38").
template <typename Number>
std::string generalText(Number value, int fixedDigits)
{
    char buffer[48];
    const char* end = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific).ptr;
    const std::string_view scientific(buffer, static_cast<std::size_t>(end - buffer));
    if (scientific == "inf" || scientific == "-inf" || scientific == "nan" || scientific == "-nan")
        return std::string(scientific);
    const std::size_t e = scientific.find('e');
    int exponent = 0;
    std::from_chars(scientific.data() + e + (scientific[e + 1] == '+' ? 2 : 1), scientific.data() + scientific.size(),
                    exponent);
    const bool negative = scientific.front() == '-';
    std::string digits;
    for (const char c : scientific.substr(negative ? 1 : 0, e - (negative ? 1 : 0)))
        if (c != '.')
            digits += c;

    std::string text = negative ? "-" : "";
    if (exponent < -5 || exponent >= fixedDigits) {
        text += digits.substr(0, 1);
        if (digits.size() > 1)
            text += "." + digits.substr(1);
        const std::string magnitude = std::to_string(exponent < 0 ? -exponent : exponent);
        return text + (exponent < 0 ? "E-" : "E+") + (magnitude.size() < 2 ? "0" : "") + magnitude;
    }
    if (exponent < 0)
        return text + "0." + std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
    const auto whole = static_cast<std::size_t>(exponent + 1);
    if (digits.size() <= whole)
        return text + digits + std::string(whole - digits.size(), '0');
    return text + digits.substr(0, whole) + "." + digits.substr(whole);
}

} // namespace

std::string integerText(std::int64_t value)
{
    return std::to_string(value);
}

std::string singleText(float value)
{
    return generalText(value, 7);
}

std::string doubleText(double value)
{
    return generalText(value, 15);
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

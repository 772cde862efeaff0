#include "ValueEncoder.h"

#include "AsciiCase.h"
#include "LittleEndian.h"
#include "Utf16.h"
#include "WriteError.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <limits>

namespace jet {

namespace {

std::string_view trimBlanks(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

template <typename Int>
Int parseWhole(std::string_view text, const char* typeName)
{
    text = trimBlanks(text);
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error == std::errc::invalid_argument || end != text.data() + text.size())
        throw WriteError("'" + std::string(text) + "' is not a whole number");
    if (error == std::errc::result_out_of_range || value < std::numeric_limits<Int>::min()
        || value > std::numeric_limits<Int>::max())
        throw WriteError("'" + std::string(text) + "' is outside the range of " + typeName + " ("
                      + std::to_string(std::numeric_limits<Int>::min()) + " to "
                      + std::to_string(std::numeric_limits<Int>::max()) + ")");
    return static_cast<Int>(value);
}

// Single or Double, rounded to the nearest value of Real.
template <typename Real>
Real parseReal(std::string_view text, const char* typeName)
{
    text = trimBlanks(text);
    Real value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value,
                                              std::chars_format::general);
    if (text.empty() || error == std::errc::invalid_argument || end != text.data() + text.size()
        || !std::isfinite(value))
        throw WriteError("'" + std::string(text) + "' is not a number");
    if (error == std::errc::result_out_of_range)
        throw WriteError("'" + std::string(text) + "' is outside the range of " + typeName);
    return value;
}

bool allDigits(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A Currency is a whole number of ten-thousandths in 64 bits, read digit by
// digit so that every one of its 19 digits is kept.
std::int64_t parseCurrency(std::string_view original)
{
    std::string_view text = trimBlanks(original);
    const auto fail = [&](const std::string& fault) {
        return WriteError("'" + std::string(original) + "' " + fault);
    };
    const bool negative = !text.empty() && text.front() == '-';
    if (!text.empty() && (text.front() == '-' || text.front() == '+'))
        text.remove_prefix(1);
    const std::size_t point = text.find('.');
    const std::string_view whole = text.substr(0, point);
    const std::string_view fraction = point == std::string_view::npos ? "" : text.substr(point + 1);
    if ((whole.empty() && fraction.empty()) || !allDigits(whole) || !allDigits(fraction))
        throw fail("is not a number");
    if (fraction.size() > 4)
        throw fail("has more than 4 decimals");
    const std::uint64_t limit = negative ? std::uint64_t{1} << 63 : (std::uint64_t{1} << 63) - 1;
    std::uint64_t scaled = 0;
    for (const char c : std::string(whole) + std::string(fraction) + std::string(4 - fraction.size(), '0')) {
        const auto digit = static_cast<std::uint64_t>(c - '0');
        if (scaled > (limit - digit) / 10)
            throw fail("is outside the range of Currency (-922337203685477.5808 to 922337203685477.5807)");
        scaled = scaled * 10 + digit;
    }
    return static_cast<std::int64_t>(negative ? 0 - scaled : scaled);
}

bool parseBoolean(std::string_view text)
{
    const std::string word = ascii::lowered(trimBlanks(text));
    if (word == "true" || word == "yes" || word == "1")
        return true;
    if (word == "false" || word == "no" || word == "0")
        return false;
    throw WriteError("'" + std::string(text) + "' is not a Boolean (true/false, yes/no, 1/0)");
}

bool isLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int daysInMonth(int year, int month)
{
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && isLeapYear(year) ? 29 : days[month - 1];
}

// Days since 1970-01-01 of a date of the proleptic Gregorian calendar.
std::int64_t daysFromCivil(int year, int month, int day)
{
    year -= month <= 2 ? 1 : 0;
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const int yearOfEra = static_cast<int>(year - era * 400);
    const int dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

// Reads a fixed number of digits at `at`, advancing it.
bool readDigits(std::string_view text, std::size_t& at, int count, int& value)
{
    if (at + count > text.size())
        return false;
    value = 0;
    for (int i = 0; i < count; ++i) {
        const char c = text[at + i];
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + (c - '0');
    }
    at += count;
    return true;
}

double parseDateTime(std::string_view original)
{
    const std::string_view text = trimBlanks(original);
    const auto fail = [&] {
        return WriteError("'" + std::string(original)
                       + "' is not a date (YYYY-MM-DD, YYYY-MM-DD HH:MM or YYYY-MM-DD HH:MM:SS)");
    };
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    std::size_t at = 0;
    if (!readDigits(text, at, 4, year) || at >= text.size() || text[at++] != '-'
        || !readDigits(text, at, 2, month) || at >= text.size() || text[at++] != '-'
        || !readDigits(text, at, 2, day))
        throw fail();
    if (at < text.size()) {
        if ((text[at] != ' ' && text[at] != 'T') || !readDigits(text, ++at, 2, hour)
            || at >= text.size() || text[at++] != ':' || !readDigits(text, at, 2, minute))
            throw fail();
        if (at < text.size() && (text[at++] != ':' || !readDigits(text, at, 2, second)))
            throw fail();
        if (at != text.size())
            throw fail();
    }
    if (year < 100 || month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month)
        || hour > 23 || minute > 59 || second > 59)
        throw WriteError("'" + std::string(original) + "' is no date between 100-01-01 and 9999-12-31");
    return toJetDate(year, month, day, hour, minute, second);
}

void putFixed(StoredValue& stored, std::size_t size)
{
    stored.present = true;
    stored.bytes.assign(size, 0);
}

// Text is stored compressed (one byte a character after FF FE) when every
// character fits a byte, else as plain UTF-16LE.
std::vector<std::uint8_t> encodeText(const std::u16string& text)
{
    const bool compressible = text.size() > 2
        && std::all_of(text.begin(), text.end(), [](char16_t c) { return c >= 0x01 && c <= 0xFF; });
    std::vector<std::uint8_t> bytes;
    if (compressible) {
        bytes.reserve(text.size() + 2);
        bytes.push_back(0xFF);
        bytes.push_back(0xFE);
        for (char16_t c : text)
            bytes.push_back(static_cast<std::uint8_t>(c));
        return bytes;
    }
    bytes.resize(text.size() * 2);
    for (std::size_t i = 0; i < text.size(); ++i)
        putU16(&bytes[2 * i], text[i]);
    return bytes;
}

} // namespace

double toJetDate(int year, int month, int day, int hour, int minute, int second)
{
    const double days = static_cast<double>(daysFromCivil(year, month, day) - daysFromCivil(1899, 12, 30));
    const double time = (hour * 3600 + minute * 60 + second) / 86400.0;
    return days < 0 ? days - time : days + time;
}

void checkName(const std::string& name)
{
    if (name.empty())
        throw WriteError("a name is empty");
    if (toUtf16(name).size() > MaxNameLength)
        throw WriteError("the name '" + name + "' is longer than " + std::to_string(MaxNameLength)
                      + " characters");
}

void checkColumn(const Column& column)
{
    checkName(column.name);
    if (column.type == ColumnType::Text
        && (column.textLength < 1 || column.textLength > MaxTextLength))
        throw WriteError("column '" + column.name + "': Text length must be 1 to "
                      + std::to_string(MaxTextLength) + ", not " + std::to_string(column.textLength));
}

StoredValue encodeValue(const Column& column, const Value& value)
{
    StoredValue stored;
    if (!value) {
        if (column.type == ColumnType::Boolean)
            throw WriteError("a Boolean cannot be NULL (give true or false)");
        return stored;
    }
    const std::string& text = *value;
    switch (column.type) {
    case ColumnType::Text: {
        const std::u16string utf16 = toUtf16(text);
        if (utf16.size() > static_cast<std::size_t>(column.textLength))
            throw WriteError("text of " + std::to_string(utf16.size()) + " characters is longer than Text("
                          + std::to_string(column.textLength) + ")");
        // Readers take FF FE at the start for the compression mark.
        if (!utf16.empty() && utf16.front() == 0xFEFF)
            throw WriteError("text must not start with U+FEFF (byte order mark)");
        stored.present = true;
        stored.bytes = encodeText(utf16);
        return stored;
    }
    case ColumnType::Long:
        putFixed(stored, 4);
        putU32(stored.bytes.data(), static_cast<std::uint32_t>(parseWhole<std::int32_t>(text, "Long")));
        return stored;
    case ColumnType::Integer:
        putFixed(stored, 2);
        putU16(stored.bytes.data(), static_cast<std::uint16_t>(parseWhole<std::int16_t>(text, "Integer")));
        return stored;
    case ColumnType::Single:
        putFixed(stored, 4);
        putU32(stored.bytes.data(), std::bit_cast<std::uint32_t>(parseReal<float>(text, "Single")));
        return stored;
    case ColumnType::Double:
        putFixed(stored, 8);
        putDouble(stored.bytes.data(), parseReal<double>(text, "Double"));
        return stored;
    case ColumnType::Currency:
        putFixed(stored, 8);
        putU64(stored.bytes.data(), static_cast<std::uint64_t>(parseCurrency(text)));
        return stored;
    case ColumnType::DateTime:
        putFixed(stored, 8);
        putDouble(stored.bytes.data(), parseDateTime(text));
        return stored;
    case ColumnType::Boolean:
        stored.present = parseBoolean(text);
        return stored;
    }
    throw WriteError("unknown column type");
}

} // namespace jet

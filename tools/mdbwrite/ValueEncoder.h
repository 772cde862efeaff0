#pragma once
#include "JetTable.h"

#include <cstdint>
#include <vector>

// Checks a value against its column and turns it into the bytes a Jet 4 row
// holds. Failures (WriteError) describe the value's fault without its place; the
// caller adds the table, row and column.
namespace jet {

// What a row keeps of one value: `present` is the value's bit in the null mask
// (for Boolean the value itself), `bytes` the stored data.
struct StoredValue {
    bool present = false;
    std::vector<std::uint8_t> bytes;
};

inline constexpr int MaxTextLength = 255;
inline constexpr int MaxNameLength = 64;

// Throws WriteError when the name is empty or longer than Access allows.
void checkName(const std::string& name);
// Throws WriteError for a bad name or a Text length outside 1..255.
void checkColumn(const Column& column);
StoredValue encodeValue(const Column& column, const Value& value);

// Days since 30 December 1899 with the time as the fraction, as Jet keeps a
// Date/Time; the fraction counts forward from midnight even before 1899.
double toJetDate(int year, int month, int day, int hour, int minute, int second);

} // namespace jet

#pragma once
#include "TableStreamFormat.h"

#include <cstdint>
#include <cstring>
#include <string_view>

// Reading one row as the reader streamed it and the loader kept it: values
// tagged with their column (from 1) and kind, a null left out, the row closed
// by its end mark (TableStreamFormat.h). The loader has checked every row on
// arrival, so these read without checks.
namespace streamed_row {

template <typename T>
T load(const char* at)
{
    T value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

// One value of a row: its tag (0 for null) and its bytes after the tag.
struct Value {
    char tag = 0;
    const char* at = nullptr;

    // The bytes a lookup compares: a whole number's four bytes, a text's or
    // blob's own bytes.
    std::string_view key() const
    {
        if (tag == table_stream::IntegerTag)
            return {at, sizeof(std::int32_t)};
        return {at + sizeof(std::uint32_t), load<std::uint32_t>(at)};
    }

    std::size_t size() const
    {
        switch (tag) {
        case table_stream::IntegerTag:
            return sizeof(std::int32_t);
        case table_stream::RealTag:
            return sizeof(double);
        default:
            return sizeof(std::uint32_t) + load<std::uint32_t>(at);
        }
    }
};

// Runs visit(column, value) over a row's values, each column numbered from 1.
// A column given twice takes its last value, as a second bind would.
template <typename Visit>
void forEachValue(const char* row, Visit visit)
{
    for (;;) {
        const auto column = load<std::uint16_t>(row);
        if (column == table_stream::RowEnd)
            return;
        const Value value{row[sizeof column], row + sizeof column + 1};
        visit(column, value);
        row = value.at + value.size();
    }
}

// The row's value of one column (from 1); a null one when it has none.
inline Value valueOf(const char* row, int column)
{
    Value found;
    forEachValue(row, [&](int at, const Value& value) {
        if (at == column)
            found = value;
    });
    return found;
}

} // namespace streamed_row

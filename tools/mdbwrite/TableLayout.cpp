#include "TableLayout.h"

#include "LittleEndian.h"
#include "WriteError.h"

#include <algorithm>

namespace jet {

ColumnSpec specOf(const Column& column)
{
    ColumnSpec described;
    described.name = column.name;
    switch (column.type) {
    case ColumnType::Text:
        described.type = JetType::Text;
        described.length = static_cast<std::uint16_t>(2 * column.textLength);
        break;
    case ColumnType::Long:
        described.type = JetType::Long, described.length = 4;
        break;
    case ColumnType::Integer:
        described.type = JetType::Integer, described.length = 2;
        break;
    case ColumnType::Single:
        described.type = JetType::Single, described.length = 4;
        break;
    case ColumnType::Double:
        described.type = JetType::Double, described.length = 8;
        break;
    case ColumnType::Currency:
        described.type = JetType::Currency, described.length = 8;
        break;
    case ColumnType::DateTime:
        described.type = JetType::DateTime, described.length = 8;
        break;
    case ColumnType::Boolean:
        // Its value sits in the null mask: no bytes in the row.
        described.type = JetType::Boolean, described.length = 0;
        break;
    }
    return described;
}

TableLayout::TableLayout(std::vector<ColumnSpec> columns)
    : columns_(std::move(columns))
{
    std::uint16_t number = 0;
    for (ColumnSpec& column : columns_) {
        column.number = number++;
        if (column.isFixed()) {
            column.fixedOffset = fixedSize_;
            fixedSize_ = static_cast<std::uint16_t>(fixedSize_ + column.length);
        } else {
            column.variableIndex = variableCount_++;
        }
    }
}

std::vector<std::uint8_t> TableLayout::encodeRow(const std::vector<StoredValue>& values) const
{
    std::vector<std::uint8_t> row(2 + fixedSize_, 0);
    putU16(row.data(), static_cast<std::uint16_t>(columns_.size()));
    std::vector<std::uint8_t> nullMask((columns_.size() + 7) / 8, 0);
    std::vector<std::uint16_t> variableOffsets;
    for (std::size_t i = 0; i < columns_.size(); ++i) {
        const ColumnSpec& column = columns_[i];
        const StoredValue& value = values[i];
        if (value.present)
            nullMask[column.number / 8] |= static_cast<std::uint8_t>(1 << (column.number % 8));
        if (column.isFixed()) {
            std::copy(value.bytes.begin(), value.bytes.end(), row.begin() + 2 + column.fixedOffset);
        } else {
            variableOffsets.push_back(static_cast<std::uint16_t>(row.size()));
            row.insert(row.end(), value.bytes.begin(), value.bytes.end());
        }
    }
    if (variableCount_ > 0) {
        const std::size_t endOfData = row.size();
        row.resize(row.size() + 2 * (variableCount_ + 2));
        std::uint8_t* at = row.data() + endOfData;
        putU16(at, static_cast<std::uint16_t>(endOfData));
        at += 2;
        for (auto offset = variableOffsets.rbegin(); offset != variableOffsets.rend(); ++offset, at += 2)
            putU16(at, *offset);
        putU16(at, variableCount_);
    }
    row.insert(row.end(), nullMask.begin(), nullMask.end());
    if (row.size() > MaxRowSize)
        throw WriteError("the row takes " + std::to_string(row.size()) + " bytes, more than the "
                      + std::to_string(MaxRowSize) + " a row may take");
    return row;
}

} // namespace jet

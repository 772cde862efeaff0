#pragma once
#include "JetTable.h"
#include "ValueEncoder.h"

#include <cstdint>
#include <string>
#include <vector>

namespace jet {

// Jet's column type codes.
enum class JetType : std::uint8_t {
    Boolean = 0x01, Integer = 0x03, Long = 0x04, Currency = 0x05, Single = 0x06, Double = 0x07, DateTime = 0x08,
    Text = 0x0A, LongBinary = 0x0B,
};

// One column as the table definition describes it.
struct ColumnSpec {
    std::string name;
    JetType type = JetType::Text;
    std::uint16_t length = 0; // bytes: the fixed size, or Text's maximum
    std::uint16_t number = 0;
    std::uint16_t variableIndex = 0; // order among the variable-length columns
    std::uint16_t fixedOffset = 0;   // place in the row's fixed-length area

    bool isFixed() const { return type != JetType::Text && type != JetType::LongBinary; }
};

ColumnSpec specOf(const Column& column);

// Where each column lives in a row, and the row's bytes:
//   column count (2) | fixed-length data | variable-length data |
//   end of data (2) | variable offsets, last first (2 each) | variable count (2) | null mask
// The variable-length part after the data is left out when the table has none.
class TableLayout {
public:
    static constexpr std::size_t MaxRowSize = 4060;

    explicit TableLayout(std::vector<ColumnSpec> columns);

    const std::vector<ColumnSpec>& columns() const { return columns_; }
    std::uint16_t variableCount() const { return variableCount_; }

    // Throws WriteError when the row does not fit a data page.
    std::vector<std::uint8_t> encodeRow(const std::vector<StoredValue>& values) const;

private:
    std::vector<ColumnSpec> columns_;
    std::uint16_t variableCount_ = 0;
    std::uint16_t fixedSize_ = 0;
};

} // namespace jet

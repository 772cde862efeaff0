#pragma once
#include <optional>
#include <string>
#include <vector>

// A table as the writer takes it: its columns and its rows of values.
namespace jet {

enum class ColumnType { Text, Long, Integer, Single, Double, Currency, Boolean, DateTime };

// Text needs its length in characters, 1 to 255; the other types ignore it.
struct Column {
    std::string name;
    ColumnType type = ColumnType::Text;
    int textLength = 0;
};

// A value as text, NULL when empty. Text: UTF-8. Long, Integer: a whole number.
// Single, Double: a decimal number ("1.5", "-2e-3"), stored rounded to the
// nearest float or double. Currency: a decimal number with at most four
// decimals ("12.5", "-0.0001"), stored exactly. Boolean: true/false, yes/no or
// 1/0 (never NULL: Access keeps the value in the row's null bit). DateTime:
// "YYYY-MM-DD", "YYYY-MM-DD HH:MM" or "YYYY-MM-DD HH:MM:SS" ('T' may separate).
using Value = std::optional<std::string>;
using Row = std::vector<Value>;

struct Table {
    std::string name;
    std::vector<Column> columns;
    std::vector<Row> rows;
};

} // namespace jet

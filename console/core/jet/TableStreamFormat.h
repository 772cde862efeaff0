#pragma once
#include <cstdint>
#include <string>

// The stream of tables from the reader process to the console, in a compact
// binary form: a table's name and columns, then its rows, each value tagged
// with its column's position (1-based) and kind; a null is left out. Sent in
// messages of some tens of kilobytes, a row never split between two.
namespace table_stream {

inline constexpr char TableTag = 'T';
inline constexpr char RowTag = 'R';
inline constexpr char IntegerTag = 'i';
inline constexpr char RealTag = 'r';
inline constexpr char TextTag = 't';
inline constexpr char BlobTag = 'b';
inline constexpr std::uint16_t RowEnd = 0;

} // namespace table_stream

// The SQLite type a copied column gets.
enum class ColumnKind : char { Integer = 'I', Real = 'R', Numeric = 'N', Text = 'T', Blob = 'B' };

struct StreamColumn {
    std::string name;
    ColumnKind kind;
};

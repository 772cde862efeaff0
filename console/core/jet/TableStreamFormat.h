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

// What a copied column holds. Its SQLite type follows from it (declaredType),
// and the reading side prints a value by its column's type: a Single in its
// own shortest form, a Yes/No as True or False.
enum class ColumnKind : char {
    Integer = 'I',
    Boolean = 'Y',
    Single = 'F',
    Double = 'R',
    Text = 'T',
    Blob = 'B',
};

// The column's type in SQLite, after Access SQL's names; null for a kind the
// stream does not know.
constexpr const char* declaredType(ColumnKind kind)
{
    switch (kind) {
    case ColumnKind::Integer:
        return "INTEGER";
    case ColumnKind::Boolean:
        return "BIT";
    case ColumnKind::Single:
        return "REAL";
    case ColumnKind::Double:
        return "DOUBLE";
    case ColumnKind::Text:
        return "TEXT";
    case ColumnKind::Blob:
        return "BLOB";
    }
    return nullptr;
}

// The stream's tag of a value of that kind.
constexpr char valueTag(ColumnKind kind)
{
    switch (kind) {
    case ColumnKind::Integer:
    case ColumnKind::Boolean:
        return table_stream::IntegerTag;
    case ColumnKind::Single:
    case ColumnKind::Double:
        return table_stream::RealTag;
    case ColumnKind::Text:
        return table_stream::TextTag;
    case ColumnKind::Blob:
        return table_stream::BlobTag;
    }
    return 0;
}

struct StreamColumn {
    std::string name;
    ColumnKind kind;
};

#pragma once
#include "TableStreamFormat.h"

#include <cstdint>
#include <limits>
#include <string_view>
#include <vector>

// A hash index over one column of streamed rows (StreamedRow.h): the rows of
// each key chained in row order, as an SQLite index lists the rows of one
// key. Each row's hash is kept, so a chain is walked without reading the
// rows of other keys. Built once, at the column's first lookup; the rows
// must outlive it.
class ValueIndex {
public:
    static constexpr std::uint32_t NoRow = std::numeric_limits<std::uint32_t>::max();

    // Whether a column of that kind can be looked up by its bytes: SQLite's
    // "=" under the binary collation compares texts and blobs byte by byte,
    // and whole numbers by value. Reals are left to a scan (0.0 = -0.0).
    static bool indexes(ColumnKind kind) { return kind != ColumnKind::Single && kind != ColumnKind::Double; }

    // `column` from 1.
    ValueIndex(const std::vector<const char*>& rows, int column);

    // The first row holding key, or NoRow.
    std::uint32_t first(std::string_view key) const;
    // The next row after row holding key, or NoRow.
    std::uint32_t next(std::uint32_t row, std::string_view key) const;

private:
    std::uint32_t match(std::uint32_t row, std::string_view key, std::uint32_t hash) const;

    const std::vector<const char*>& rows_;
    int column_;
    std::size_t mask_ = 0;
    std::vector<std::uint32_t> heads_;
    std::vector<std::uint32_t> next_;
    std::vector<std::uint32_t> hashes_;
};

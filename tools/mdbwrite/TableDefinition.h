#pragma once
#include "PageStore.h"
#include "TableLayout.h"

#include <cstdint>
#include <vector>

namespace jet {

// What a table definition records besides the columns.
struct TableFacts {
    bool isSystem = false;
    std::uint32_t rowCount = 0;
    std::uint32_t ownedPagesMap = 0; // row address of the usage map rows
    std::uint32_t freeSpaceMap = 0;
};

// A Jet 4 table definition without indexes: the 63-byte header, 25 bytes a
// column, the column names (length + UTF-16LE) and an end mark (FFFF). Long
// definitions go on over further pages, each with its own 8-byte header and
// the next page's number in the one before.
class TableDefinition {
public:
    TableDefinition(const TableLayout& layout, const TableFacts& facts);

    std::size_t pageCount() const;
    // Writes over the given pages, as many as pageCount().
    void writeTo(PageStore& store, const std::vector<std::uint32_t>& pages) const;

private:
    std::vector<std::uint8_t> bytes_; // as one block, with the first page's header
};

} // namespace jet

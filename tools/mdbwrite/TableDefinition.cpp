#include "TableDefinition.h"

#include "LittleEndian.h"
#include "Utf16.h"

#include <algorithm>

namespace jet {

namespace {

constexpr std::size_t PageHeader = 8;
constexpr std::size_t HeaderSize = 63;
constexpr std::size_t ColumnEntrySize = 25;
// Access writes this number after the definition's length and in each column.
constexpr std::uint32_t TableMagic = 1625;
constexpr std::uint8_t UserTable = 0x4E;
constexpr std::uint8_t SystemTable = 0x53;
constexpr std::uint16_t GeneralSortOrder = 1033;
constexpr std::uint8_t FixedLengthFlag = 0x01;
constexpr std::uint8_t UpdatableFlag = 0x02;
constexpr std::uint8_t CompressedUnicodeFlag = 0x01;

void writeColumn(std::uint8_t* at, const ColumnSpec& column)
{
    at[0] = static_cast<std::uint8_t>(column.type);
    putU32(at + 1, TableMagic);
    putU16(at + 5, column.number);
    putU16(at + 7, column.isFixed() ? 0 : column.variableIndex);
    putU16(at + 9, column.number);
    if (column.type == JetType::Text)
        putU16(at + 11, GeneralSortOrder); // version 0 in byte 14
    at[15] = static_cast<std::uint8_t>(UpdatableFlag | (column.isFixed() ? FixedLengthFlag : 0));
    at[16] = column.type == JetType::Text ? CompressedUnicodeFlag : 0;
    putU16(at + 21, column.isFixed() ? column.fixedOffset : 0);
    putU16(at + 23, column.length);
}

} // namespace

TableDefinition::TableDefinition(const TableLayout& layout, const TableFacts& facts)
{
    const auto& columns = layout.columns();
    bytes_.assign(HeaderSize + ColumnEntrySize * columns.size(), 0);
    std::uint8_t* at = bytes_.data();
    at[0] = 0x02;
    at[1] = 0x01;
    putU32(at + 12, TableMagic);
    putU32(at + 16, facts.rowCount);
    at[24] = 0x01; // lets Access hand out autonumbers
    at[40] = facts.isSystem ? SystemTable : UserTable;
    putU16(at + 41, static_cast<std::uint16_t>(columns.size()));
    putU16(at + 43, layout.variableCount());
    putU16(at + 45, static_cast<std::uint16_t>(columns.size()));
    putU32(at + 55, facts.ownedPagesMap);
    putU32(at + 59, facts.freeSpaceMap);
    for (std::size_t i = 0; i < columns.size(); ++i)
        writeColumn(at + HeaderSize + ColumnEntrySize * i, columns[i]);
    for (const ColumnSpec& column : columns) {
        const std::u16string name = toUtf16(column.name);
        const std::size_t start = bytes_.size();
        bytes_.resize(start + 2 + 2 * name.size());
        putU16(&bytes_[start], static_cast<std::uint16_t>(2 * name.size()));
        for (std::size_t i = 0; i < name.size(); ++i)
            putU16(&bytes_[start + 2 + 2 * i], name[i]);
    }
    bytes_.push_back(0xFF);
    bytes_.push_back(0xFF);
    putU32(&bytes_[8], static_cast<std::uint32_t>(bytes_.size()));
}

std::size_t TableDefinition::pageCount() const
{
    if (bytes_.size() <= PageSize)
        return 1;
    const std::size_t perPage = PageSize - PageHeader;
    return 1 + (bytes_.size() - PageSize + perPage - 1) / perPage;
}

void TableDefinition::writeTo(PageStore& store, const std::vector<std::uint32_t>& pages) const
{
    std::size_t from = 0;
    for (std::size_t i = 0; i < pages.size(); ++i) {
        Page& page = store[pages[i]];
        // The first page carries the header from the block; later ones get their own.
        const std::size_t start = i == 0 ? 0 : PageHeader;
        const std::size_t length = std::min(PageSize - start, bytes_.size() - from);
        std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(from), length, page.begin() + static_cast<std::ptrdiff_t>(start));
        from += length;
        page[0] = 0x02;
        page[1] = 0x01;
        const std::size_t freeSpace = PageSize - start - length;
        putU16(&page[2], static_cast<std::uint16_t>(freeSpace >= PageHeader ? freeSpace - PageHeader : 0));
        putU32(&page[4], i + 1 < pages.size() ? pages[i + 1] : 0);
    }
}

} // namespace jet

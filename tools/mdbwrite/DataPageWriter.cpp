#include "DataPageWriter.h"

#include "LittleEndian.h"

namespace jet {

namespace {

constexpr std::size_t FreeSpaceOffset = 2;
constexpr std::size_t OwnerOffset = 4;
constexpr std::size_t RowCountOffset = 12;
constexpr std::size_t FirstRowOffset = 14;
// Row numbers are one byte in a row address.
constexpr std::uint16_t MaxRowsOnPage = 255;

std::uint16_t getU16(const Page& page, std::size_t at)
{
    return static_cast<std::uint16_t>(page[at] | page[at + 1] << 8);
}

} // namespace

DataPageWriter::DataPageWriter(PageStore& store, std::uint32_t ownerPage)
    : store_(store)
    , ownerPage_(ownerPage)
{
}

void DataPageWriter::openPage()
{
    const std::uint32_t number = store_.allocate();
    Page& page = store_[number];
    page[0] = 0x01;
    page[1] = 0x01;
    putU16(&page[FreeSpaceOffset], static_cast<std::uint16_t>(PageSize - FirstRowOffset));
    putU32(&page[OwnerOffset], ownerPage_);
    pages_.push_back(number);
}

std::uint32_t DataPageWriter::add(const std::vector<std::uint8_t>& row)
{
    const auto fits = [&](const Page& page) {
        return getU16(page, FreeSpaceOffset) >= row.size() + 2 && getU16(page, RowCountOffset) < MaxRowsOnPage;
    };
    if (pages_.empty() || !fits(store_[pages_.back()]))
        openPage();
    Page& page = store_[pages_.back()];
    const std::uint16_t count = getU16(page, RowCountOffset);
    const std::size_t end = count == 0 ? PageSize : getU16(page, FirstRowOffset + 2 * (count - 1));
    const std::size_t start = end - row.size();
    std::copy(row.begin(), row.end(), page.begin() + static_cast<std::ptrdiff_t>(start));
    putU16(&page[FirstRowOffset + 2 * count], static_cast<std::uint16_t>(start));
    putU16(&page[RowCountOffset], static_cast<std::uint16_t>(count + 1));
    putU16(&page[FreeSpaceOffset], static_cast<std::uint16_t>(getU16(page, FreeSpaceOffset) - row.size() - 2));
    return pages_.back() << 8 | count;
}

} // namespace jet

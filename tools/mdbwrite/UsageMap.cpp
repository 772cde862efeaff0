#include "UsageMap.h"

#include "LittleEndian.h"
#include "WriteError.h"

#include <algorithm>

namespace jet {

namespace {

constexpr std::size_t MapRowSize = 64;
constexpr std::size_t InlineHeader = 5;
constexpr std::uint32_t InlinePages = (MapRowSize - InlineHeader) * 8;
constexpr std::size_t MapPageHeader = 4;
constexpr std::uint32_t PagesPerMapPage = (PageSize - MapPageHeader) * 8;
constexpr std::size_t ReferenceSlots = (MapRowSize - 1) / 4;

void setBit(std::uint8_t* bitmap, std::uint32_t bit) { bitmap[bit / 8] |= static_cast<std::uint8_t>(1 << (bit % 8)); }

} // namespace

std::vector<std::uint8_t> usageMapRow(PageStore& store, const std::vector<std::uint32_t>& pages)
{
    std::vector<std::uint8_t> row(MapRowSize, 0);
    if (pages.empty())
        return row;
    const auto [first, last] = std::minmax_element(pages.begin(), pages.end());
    if (*last - *first < InlinePages) {
        putU32(&row[1], *first);
        for (std::uint32_t page : pages)
            setBit(&row[InlineHeader], page - *first);
        return row;
    }
    row[0] = 0x01;
    for (std::uint32_t page : pages) {
        const std::size_t slot = page / PagesPerMapPage;
        if (slot >= ReferenceSlots)
            throw WriteError("the database grows past the largest size a usage map can describe");
        std::uint8_t* reference = &row[1 + 4 * slot];
        std::uint32_t mapPage = static_cast<std::uint32_t>(reference[0] | reference[1] << 8 | reference[2] << 16
                                                           | static_cast<std::uint32_t>(reference[3]) << 24);
        if (mapPage == 0) {
            mapPage = store.allocate();
            store[mapPage][0] = 0x05;
            store[mapPage][1] = 0x01;
            putU32(reference, mapPage);
        }
        setBit(&store[mapPage][MapPageHeader], page % PagesPerMapPage);
    }
    return row;
}

} // namespace jet

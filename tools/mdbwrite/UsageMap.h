#pragma once
#include "PageStore.h"

#include <cstdint>
#include <vector>

namespace jet {

// A usage map row naming a set of pages (those a table owns, or those with
// room for more rows). Pages within 472 of the first fit an inline map:
//   0 | first page (4) | bitmap (59), a bit a page from the first.
// Larger spans get a reference map:
//   1 | up to 15 page numbers (4 each) of map pages (type 5), each a bitmap of
//   32736 pages from (its slot * 32736); the map pages are allocated here.
// Throws WriteError when the pages lie beyond what a reference map reaches.
std::vector<std::uint8_t> usageMapRow(PageStore& store, const std::vector<std::uint32_t>& pages);

} // namespace jet

#pragma once
#include "PageStore.h"

#include <cstdint>
#include <vector>

namespace jet {

// Fills data pages of one owner with rows, opening a new page when a row does
// not fit. A data page: type 1 | 1 | free space (2) | owner's definition page (4)
// | 0 (4) | row count (2) | row offsets (2 each); rows are laid from the end
// of the page backwards.
class DataPageWriter {
public:
    // Owner 0 is no table: the pages that hold usage maps.
    DataPageWriter(PageStore& store, std::uint32_t ownerPage);

    // Returns the row's address: page << 8 | row number.
    std::uint32_t add(const std::vector<std::uint8_t>& row);

    const std::vector<std::uint32_t>& pages() const { return pages_; }

private:
    void openPage();

    PageStore& store_;
    std::uint32_t ownerPage_;
    std::vector<std::uint32_t> pages_;
};

} // namespace jet

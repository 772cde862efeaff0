#pragma once
#include "HeaderPage.h"

#include <cstdint>
#include <deque>

namespace jet {

// The file's pages in memory, handed out in file order. References to pages
// stay valid while more are allocated.
class PageStore {
public:
    std::uint32_t allocate()
    {
        pages_.emplace_back().fill(0);
        return static_cast<std::uint32_t>(pages_.size() - 1);
    }
    Page& operator[](std::uint32_t number) { return pages_.at(number); }
    const std::deque<Page>& pages() const { return pages_; }

private:
    std::deque<Page> pages_;
};

} // namespace jet

#pragma once
#include "PlayerCallTable.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>

// The last few calls the player received, one readable line each, numbered so
// that repeated calls stay apart. A secret argument is shown as ***.
class PlayerTrace {
public:
    explicit PlayerTrace(std::size_t capacity = 6) : capacity_(capacity) {}

    void record(const PlayerOperation& op, const VariantList& args);
    // Something the player did by itself, such as releasing the talk channel.
    void note(const std::string& event);

    const std::deque<std::string>& lines() const { return lines_; }

private:
    void push(const std::string& line);

    std::size_t capacity_;
    std::uint64_t count_ = 0;
    std::deque<std::string> lines_;
};

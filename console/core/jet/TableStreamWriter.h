#pragma once
#include "TableStreamFormat.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

class ParentChannel;

// Writes the tables the reader process reads to its parent, in messages of
// some tens of kilobytes.
class TableStreamWriter {
public:
    explicit TableStreamWriter(ParentChannel& channel);
    void beginTable(std::string_view name, const std::vector<StreamColumn>& columns);
    void beginRow();
    void integer(int column, std::int32_t value);
    void real(int column, double value);
    void text(int column, std::string_view value);
    void blob(int column, std::string_view value);
    void endRow();
    // Sends what is left.
    void finish();

private:
    // The next size bytes of the message, to be written: the buffer is
    // written in place, as appending piece by piece to a string took more
    // than half of the reader's instructions.
    char* room(std::size_t size)
    {
        if (capacity_ - used_ < size)
            grow(size);
        char* at = buffer_.get() + used_;
        used_ += size;
        return at;
    }
    void grow(std::size_t size);
    // A value's column and tag, then room for size bytes of it.
    char* putValue(int column, char tag, std::size_t size)
    {
        char* at = room(sizeof(std::uint16_t) + 1 + size);
        const auto position = static_cast<std::uint16_t>(column);
        std::memcpy(at, &position, sizeof position);
        at[sizeof position] = tag;
        return at + sizeof position + 1;
    }
    void putBytes(std::string_view bytes);

    ParentChannel& channel_;
    std::unique_ptr<char[]> buffer_;
    std::size_t capacity_ = 0;
    std::size_t used_ = 0;
};

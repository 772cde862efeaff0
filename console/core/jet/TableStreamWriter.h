#pragma once
#include "TableStreamFormat.h"

#include <cstdint>
#include <string>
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
    void put(const void* bytes, std::size_t size);
    void putLength(std::size_t size);
    void putValue(int column, char tag);

    ParentChannel& channel_;
    std::string buffer_;
};

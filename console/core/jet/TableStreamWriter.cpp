#include "TableStreamWriter.h"

#include "IsolatedCall.h"

using namespace table_stream;

namespace {
constexpr std::size_t MessageSize = std::size_t{64} << 10;
}

TableStreamWriter::TableStreamWriter(ParentChannel& channel) : channel_(channel)
{
    buffer_.reserve(MessageSize + 4096);
}

void TableStreamWriter::put(const void* bytes, std::size_t size)
{
    buffer_.append(static_cast<const char*>(bytes), size);
}

void TableStreamWriter::putLength(std::size_t size)
{
    const auto length = static_cast<std::uint32_t>(size);
    put(&length, sizeof length);
}

void TableStreamWriter::putValue(int column, char tag)
{
    const auto position = static_cast<std::uint16_t>(column);
    put(&position, sizeof position);
    buffer_ += tag;
}

void TableStreamWriter::beginTable(std::string_view name, const std::vector<StreamColumn>& columns)
{
    buffer_ += TableTag;
    putLength(name.size());
    buffer_ += name;
    putLength(columns.size());
    for (const StreamColumn& column : columns) {
        putLength(column.name.size());
        buffer_ += column.name;
        buffer_ += static_cast<char>(column.kind);
    }
}

void TableStreamWriter::beginRow()
{
    buffer_ += RowTag;
}

void TableStreamWriter::integer(int column, std::int32_t value)
{
    putValue(column, IntegerTag);
    put(&value, sizeof value);
}

void TableStreamWriter::real(int column, double value)
{
    putValue(column, RealTag);
    put(&value, sizeof value);
}

void TableStreamWriter::text(int column, std::string_view value)
{
    putValue(column, TextTag);
    putLength(value.size());
    buffer_ += value;
}

void TableStreamWriter::blob(int column, std::string_view value)
{
    putValue(column, BlobTag);
    putLength(value.size());
    buffer_ += value;
}

void TableStreamWriter::endRow()
{
    put(&RowEnd, sizeof RowEnd);
    if (buffer_.size() >= MessageSize)
        finish();
}

void TableStreamWriter::finish()
{
    if (buffer_.empty())
        return;
    channel_.send(buffer_);
    buffer_.clear();
}

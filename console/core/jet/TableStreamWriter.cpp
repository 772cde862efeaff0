/*
 * Packs table definitions and rows into one reused buffer and sends it to the parent once it holds
 * 64 KiB or more at the end of a row. A table is begun first; each row is then begun, given its
 * values that are not null, and ended. The size is tested at a row's end alone, which keeps rows
 * whole, so finish() must be called last to send the remainder.
 */
#include "TableStreamWriter.h"

#include "IsolatedCall.h"

#include <algorithm>
#include <cstring>

using namespace table_stream;

namespace {
constexpr std::size_t MessageSize = std::size_t{64} << 10;

template <typename T>
char* put(char* at, T value)
{
    std::memcpy(at, &value, sizeof value);
    return at + sizeof value;
}
} // namespace

// The 4096 bytes beyond the limit let a row that starts just below it finish, if short, without
// growing the buffer.
TableStreamWriter::TableStreamWriter(ParentChannel& channel)
    : channel_(channel), buffer_(std::make_unique_for_overwrite<char[]>(MessageSize + 4096)),
      capacity_(MessageSize + 4096)
{
}

void TableStreamWriter::grow(std::size_t size)
{
    // The second term covers a request that doubling does not: with 69632 bytes of capacity, 60000
    // used and 200000 wanted, the result is 260000, not 139264.
    capacity_ = std::max(capacity_ * 2, used_ + size);
    auto bigger = std::make_unique_for_overwrite<char[]>(capacity_);
    std::memcpy(bigger.get(), buffer_.get(), used_);
    buffer_ = std::move(bigger);
}

// A length and the bytes.
void TableStreamWriter::putBytes(std::string_view bytes)
{
    // Room for both parts is taken at once, since a second call could move the buffer and leave
    // this pointer dangling.
    char* at = put(room(sizeof(std::uint32_t) + bytes.size()), static_cast<std::uint32_t>(bytes.size()));
    if (!bytes.empty())
        std::memcpy(at, bytes.data(), bytes.size());
}

void TableStreamWriter::beginTable(std::string_view name, const std::vector<StreamColumn>& columns)
{
    *room(1) = TableTag;
    putBytes(name);
    put(room(sizeof(std::uint32_t)), static_cast<std::uint32_t>(columns.size()));
    for (const StreamColumn& column : columns) {
        putBytes(column.name);
        *room(1) = static_cast<char>(column.kind);
    }
}

void TableStreamWriter::beginRow()
{
    *room(1) = RowTag;
}

void TableStreamWriter::integer(int column, std::int32_t value)
{
    put(putValue(column, IntegerTag, sizeof value), value);
}

void TableStreamWriter::real(int column, double value)
{
    put(putValue(column, RealTag, sizeof value), value);
}

void TableStreamWriter::text(int column, std::string_view value)
{
    putValue(column, TextTag, 0);
    putBytes(value);
}

void TableStreamWriter::blob(int column, std::string_view value)
{
    putValue(column, BlobTag, 0);
    putBytes(value);
}

void TableStreamWriter::endRow()
{
    put(room(sizeof RowEnd), RowEnd);
    if (used_ >= MessageSize)
        finish();
}

void TableStreamWriter::finish()
{
    if (used_ == 0)
        return;
    channel_.send({buffer_.get(), used_});
    used_ = 0;
}

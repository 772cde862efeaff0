/*
 * Builds a chained hash index over one column and walks it. A bucket's head gives its first row,
 * and each row links to the next in that bucket; the stored low 32 bits of the hashes spare most
 * needless reads of row values. A caller starts with first() and passes each row found to next()
 * with the same key until NoRow.
 */
#include "ValueIndex.h"

#include "StreamedRow.h"

using streamed_row::load;

namespace {

// Eight bytes at a time: keys are short, and looked up once for each row
// of the other side of a join.
std::uint64_t hashOf(std::string_view bytes)
{
    constexpr std::uint64_t Mix = 0x9e3779b97f4a7c15u;
    std::uint64_t hash = bytes.size() * Mix;
    std::size_t at = 0;
    for (; at + 8 <= bytes.size(); at += 8)
        hash = (hash ^ load<std::uint64_t>(bytes.data() + at)) * Mix;
    if (at < bytes.size()) {
        std::uint64_t tail = 0;
        std::memcpy(&tail, bytes.data() + at, bytes.size() - at);
        hash = (hash ^ tail) * Mix;
    }
    return hash ^ (hash >> 32);
}

} // namespace

ValueIndex::ValueIndex(const std::vector<const char*>& rows, int column) : rows_(rows), column_(column)
{
    // A power of two, so that the mask can pick the bucket: 5 rows give 16 buckets and mask 15.
    std::size_t buckets = 2;
    while (buckets < 2 * rows.size())
        buckets *= 2;
    mask_ = buckets - 1;
    heads_.assign(buckets, NoRow);
    next_.assign(rows.size(), NoRow);
    hashes_.assign(rows.size(), 0);
    // Runs backwards because each row becomes its chain's head; row 3, added after row 7, is found
    // before it.
    for (std::size_t row = rows.size(); row-- > 0;) {
        const streamed_row::Value value = streamed_row::valueOf(rows[row], column);
        // A null joins no chain, so no lookup finds it.
        if (!value.tag)
            continue;
        const std::uint64_t hash = hashOf(value.key());
        std::uint32_t& head = heads_[hash & mask_];
        next_[row] = head;
        hashes_[row] = static_cast<std::uint32_t>(hash);
        head = static_cast<std::uint32_t>(row);
    }
}

std::uint32_t ValueIndex::first(std::string_view key) const
{
    const std::uint64_t hash = hashOf(key);
    return match(heads_[hash & mask_], key, static_cast<std::uint32_t>(hash));
}

std::uint32_t ValueIndex::next(std::uint32_t row, std::string_view key) const
{
    return match(next_[row], key, hashes_[row]);
}

std::uint32_t ValueIndex::match(std::uint32_t row, std::string_view key, std::uint32_t hash) const
{
    while (row != NoRow && (hashes_[row] != hash || streamed_row::valueOf(rows_[row], column_).key() != key))
        row = next_[row];
    return row;
}

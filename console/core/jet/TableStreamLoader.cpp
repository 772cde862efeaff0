/*
 * Takes the reader's binary messages and turns them into SQLite tables without copying a row's
 * values. Each message is first kept in the shared StreamedTables, then walked tag by tag: a table
 * definition adds a table and runs its SQL on the connection, a row is checked and its start
 * address recorded. Rows go to the table defined last, in later messages too, so a definition has
 * to come before its rows. The constructor begins the transaction, and finish() commits it after
 * the last message.
 */
#include "TableStreamLoader.h"

#include "Failure.h"
#include "Sqlite.h"
#include "TableStreamFormat.h"

#include <cstring>
#include <limits>

using namespace table_stream;

namespace {
constexpr const char* Malformed = "the reader sent a malformed answer";
} // namespace

// Reads a message front to back; running past its end fails.
class MessageReader {
public:
    explicit MessageReader(std::string_view bytes) : rest_(bytes) {}
    bool atEnd() const { return rest_.empty(); }
    const char* at() const { return rest_.data(); }

    std::string_view take(std::size_t size)
    {
        // Tested here because substr() would silently shorten a request that runs past the end.
        if (size > rest_.size())
            throw Failure(Malformed);
        const std::string_view taken = rest_.substr(0, size);
        rest_.remove_prefix(size);
        return taken;
    }

    template <typename T> T get()
    {
        T value;
        // Copied, as a number may start at any byte of the message and a read through a cast
        // pointer could be misaligned.
        std::memcpy(&value, take(sizeof value).data(), sizeof value);
        return value;
    }

    // Bytes SQLite can be given: its lengths are ints.
    std::string_view bytes()
    {
        const auto size = get<std::uint32_t>();
        if (size > static_cast<std::uint32_t>(std::numeric_limits<int>::max()))
            throw Failure(Malformed);
        return take(size);
    }

private:
    std::string_view rest_;
};

TableStreamLoader::TableStreamLoader(SqliteDatabase& db) : db_(db), tables_(StreamedTables::attachTo(db.get()))
{
    db_.execute("BEGIN");
}

TableStreamLoader::~TableStreamLoader() = default;

void TableStreamLoader::receive(std::string_view message)
{
    // The kept copy is parsed, not the argument: the row pointers stored below must outlive the
    // caller's buffer.
    MessageReader in(tables_->keep(message));
    while (!in.atEnd()) {
        const char tag = in.get<char>();
        if (tag == TableTag) {
            createTable(in);
        } else if (tag == RowTag && current_ && current_->rows.size() < std::numeric_limits<std::uint32_t>::max()) {
            // The row count is limited because ValueIndex numbers rows in 32 bits and reserves the
            // largest number for NoRow.
            const char* row = in.at();
            checkRow(in);
            current_->rows.push_back(row);
        } else {
            throw Failure(Malformed);
        }
    }
}

void TableStreamLoader::finish()
{
    db_.execute("COMMIT");
}

void TableStreamLoader::createTable(MessageReader& in)
{
    const std::string_view name = in.bytes();
    const std::uint32_t count = in.get<std::uint32_t>();
    if (count == 0)
        throw Failure(Malformed);
    std::vector<StreamColumn> columns;
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::string_view column = in.bytes();
        const auto kind = static_cast<ColumnKind>(in.get<char>());
        // The cast accepts any byte, so this is where an unknown kind is refused.
        if (!declaredType(kind))
            throw Failure(Malformed);
        columns.push_back({std::string(column), kind});
    }
    current_ = &tables_->add(std::move(columns));
    db_.execute(current_->creation(name));
}

void TableStreamLoader::checkRow(MessageReader& in) const
{
    // A row with only the integer 7 in column 2 takes 9 bytes: the position (2), the tag (1), the
    // value (4) and the end mark (2).
    for (;;) {
        const auto column = in.get<std::uint16_t>();
        if (column == RowEnd)
            return;
        // Another row's values follow this row's end mark, never a column beyond the table's.
        if (column > current_->columns.size())
            throw Failure(Malformed);
        const char tag = in.get<char>();
        if (tag != valueTag(current_->columns[column - 1].kind))
            throw Failure(Malformed);
        if (tag == IntegerTag)
            in.take(sizeof(std::int32_t));
        else if (tag == RealTag)
            in.take(sizeof(double));
        else
            in.bytes();
    }
}

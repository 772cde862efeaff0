#include "TableStreamLoader.h"

#include "AsciiCase.h"
#include "DoubleQuoted.h"
#include "Failure.h"
#include "Sqlite.h"
#include "TableStreamFormat.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <map>
#include <utility>

using namespace table_stream;

namespace {
// Rows per multi-row insert, unless SQLite's limit on parameters is lower.
constexpr int BatchRows = 64;
constexpr const char* Malformed = "the reader sent a malformed answer";
} // namespace

// Reads a message front to back; running past its end fails.
class MessageReader {
public:
    explicit MessageReader(std::string_view bytes) : rest_(bytes) {}
    bool atEnd() const { return rest_.empty(); }
    std::string_view rest() const { return rest_; }

    std::string_view take(std::size_t size)
    {
        if (size > rest_.size())
            throw Failure(Malformed);
        const std::string_view taken = rest_.substr(0, size);
        rest_.remove_prefix(size);
        return taken;
    }

    template <typename T> T get()
    {
        T value;
        std::memcpy(&value, take(sizeof value).data(), sizeof value);
        return value;
    }

    std::string_view bytes() { return take(get<std::uint32_t>()); }

    // Bytes for SQLite, whose lengths are ints.
    std::pair<const char*, int> sqliteBytes()
    {
        const std::string_view value = bytes();
        if (value.size() > static_cast<std::size_t>(std::numeric_limits<int>::max()))
            throw Failure(Malformed);
        return {value.data(), static_cast<int>(value.size())};
    }

private:
    std::string_view rest_;
};

TableStreamLoader::TableStreamLoader(SqliteDatabase& db) : db_(db)
{
    db_.execute("BEGIN");
}

TableStreamLoader::~TableStreamLoader() = default;

void TableStreamLoader::receive(std::string_view message)
{
    MessageReader in(message);
    while (!in.atEnd()) {
        const std::string_view rowStart = in.rest();
        const char tag = in.get<char>();
        if (tag == TableTag) {
            insertPendingRows();
            createTable(in);
        } else if (tag == RowTag && insertOne_) {
            if (pendingRows_ == 0)
                pendingStart_ = rowStart;
            bindRow(in, *insertBatch_, pendingRows_ * columnCount_);
            if (++pendingRows_ == batchRows_) {
                insertBatch_->step();
                insertBatch_->reset();
                pendingRows_ = 0;
            }
        } else {
            throw Failure(Malformed);
        }
    }
    // Bound text and blobs point into this message, so its rows go in now.
    insertPendingRows();
}

void TableStreamLoader::finish()
{
    insertBatch_.reset();
    insertOne_.reset();
    std::map<std::string, int> tablesWith;
    for (const auto& [table, columns] : tables_)
        for (const std::string& column : columns)
            ++tablesWith[ascii::lowered(column)];
    int count = 0;
    for (const auto& [table, columns] : tables_)
        for (const std::string& column : columns)
            if (tablesWith[ascii::lowered(column)] > 1)
                db_.execute("CREATE INDEX \"join " + std::to_string(++count) + "\" ON " + table + " (" + column + ")");
    db_.execute("COMMIT");
}

void TableStreamLoader::createTable(MessageReader& in)
{
    const std::string name = doubleQuoted(in.bytes());
    const std::uint32_t count = in.get<std::uint32_t>();
    if (count == 0)
        throw Failure(Malformed);
    std::string create = "CREATE TABLE " + name + " (";
    std::string row = "(";
    auto& [table, columns] = tables_.emplace_back(name, std::vector<std::string>{});
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::string& column = columns.emplace_back(doubleQuoted(in.bytes()));
        const char* type = declaredType(static_cast<ColumnKind>(in.get<char>()));
        if (!type)
            throw Failure(Malformed);
        create += (i ? ", " : "") + column + " " + type;
        row += i ? ",?" : "?";
    }
    row += ")";
    insertBatch_.reset();
    insertOne_.reset();
    db_.execute(create + ")");

    const std::string insert = "INSERT INTO " + name + " VALUES ";
    const int parameters = sqlite3_limit(db_.get(), SQLITE_LIMIT_VARIABLE_NUMBER, -1);
    columnCount_ = static_cast<int>(count); // within SQLite's column limit, as the table was created
    batchRows_ = std::clamp(parameters / columnCount_, 1, BatchRows);
    std::string rows = row;
    for (int i = 1; i < batchRows_; ++i)
        rows += "," + row;
    insertBatch_ = std::make_unique<SqliteStatement>(db_, insert + rows);
    insertOne_ = std::make_unique<SqliteStatement>(db_, insert + row);
}

void TableStreamLoader::bindRow(MessageReader& in, SqliteStatement& insert, int firstParameter)
{
    sqlite3_stmt* statement = insert.get();
    for (;;) {
        const auto column = in.get<std::uint16_t>();
        if (column == RowEnd)
            break;
        // Another row's parameters follow this row's in a batch.
        if (column > columnCount_)
            throw Failure(Malformed);
        const int parameter = firstParameter + column;
        // Text and blobs stay in the message until the row is inserted.
        int rc = SQLITE_MISUSE;
        switch (in.get<char>()) {
        case IntegerTag:
            rc = sqlite3_bind_int(statement, parameter, in.get<std::int32_t>());
            break;
        case RealTag:
            rc = sqlite3_bind_double(statement, parameter, in.get<double>());
            break;
        case TextTag: {
            const auto [text, size] = in.sqliteBytes();
            rc = sqlite3_bind_text(statement, parameter, text, size, SQLITE_STATIC);
            break;
        }
        case BlobTag: {
            const auto [blob, size] = in.sqliteBytes();
            rc = sqlite3_bind_blob(statement, parameter, blob, size, SQLITE_STATIC);
            break;
        }
        }
        if (rc != SQLITE_OK)
            throw Failure(Malformed);
    }
}

// Inserts the rows bound to the batch one by one, reading them again.
void TableStreamLoader::insertPendingRows()
{
    if (pendingRows_ == 0)
        return;
    insertBatch_->reset();
    MessageReader in(pendingStart_);
    for (; pendingRows_ > 0; --pendingRows_) {
        in.get<char>();
        bindRow(in, *insertOne_, 0);
        insertOne_->step();
        insertOne_->reset();
    }
}

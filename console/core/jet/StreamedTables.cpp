#include "StreamedTables.h"

#include "DoubleQuoted.h"
#include "Failure.h"
#include "StreamedRow.h"
#include "ValueIndex.h"

#include <sqlite3.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

using namespace table_stream;
using streamed_row::load;
using streamed_row::Value;

namespace {
constexpr const char* Module = "streamed_table";
} // namespace

StreamedTables::Table::Table(std::size_t number, std::vector<StreamColumn> columns)
    : number(number), columns(std::move(columns)), indexes(this->columns.size())
{
}

StreamedTables::Table::~Table() = default;

std::string StreamedTables::Table::creation(std::string_view name) const
{
    return "CREATE VIRTUAL TABLE " + doubleQuoted(name) + " USING " + Module + "(" + std::to_string(number) + ")";
}

namespace {

using Table = StreamedTables::Table;

// The planner's estimates: a scan as SQLite takes a table it has no
// statistics of (about a million rows), a lookup as one in an index that is
// not unique (ten rows). Over copied and indexed tables SQLite leads a join
// with the table that most of its equality terms touch: the join columns
// are equivalent, so every other table can be looked up from it. A virtual
// table is shown no such equivalence, so each further equality term on a
// table takes a sixteenth off its scan's estimate (what SQLite takes off for
// a term it checks), which leads to the same join order, and so to the same
// rows in the same order.
constexpr double ScanRows = 1 << 20;
constexpr double LookupRows = 10;
constexpr double TermShare = 15.0 / 16;

struct TableVtab : sqlite3_vtab {
    Table* table = nullptr;
};

struct TableCursor : sqlite3_vtab_cursor {
    Table* table = nullptr;
    // Following a lookup: its index and key.
    const ValueIndex* index = nullptr;
    std::string key;
    std::uint32_t row = 0;
    // The current row's values by column (from 0), read at the first one asked for.
    std::vector<Value> values;
    bool read = false;

    bool atEnd() const { return row >= table->rows.size(); }

    void moveTo(std::uint32_t next)
    {
        row = next;
        read = false;
    }

    const Value& value(int column)
    {
        if (!read) {
            values.assign(table->columns.size(), Value{});
            streamed_row::forEachValue(table->rows[row],
                         [this](int at, const Value& value) { values[static_cast<std::size_t>(at - 1)] = value; });
            read = true;
        }
        return values[static_cast<std::size_t>(column)];
    }
};

// The bytes of value that a column's values would hold to equal it, when a
// lookup can find them; false when only a scan can (another type, which
// SQLite's own comparison may still convert).
bool lookupKey(ColumnKind kind, sqlite3_value* value, std::string& key)
{
    const int type = sqlite3_value_type(value);
    if ((kind == ColumnKind::Text && type == SQLITE_TEXT) || (kind == ColumnKind::Blob && type == SQLITE_BLOB)) {
        // A text's UTF-8 bytes as they are: asking for them as text would
        // first copy them to add a terminating zero.
        const void* bytes = sqlite3_value_blob(value);
        key.assign(bytes ? static_cast<const char*>(bytes) : "", static_cast<std::size_t>(sqlite3_value_bytes(value)));
        return true;
    }
    if ((kind == ColumnKind::Integer || kind == ColumnKind::Boolean) && type == SQLITE_INTEGER) {
        const sqlite3_int64 number = sqlite3_value_int64(value);
        const auto stored = static_cast<std::int32_t>(number);
        // No stored whole number equals one beyond 32 bits: an empty key finds none.
        key.assign(number == stored ? std::string_view(reinterpret_cast<const char*>(&stored), sizeof stored)
                                    : std::string_view());
        return true;
    }
    return false;
}

int tableConnect(sqlite3* db, void* aux, int argc, const char* const* argv, sqlite3_vtab** out, char** error)
{
    try {
        auto& tables = **static_cast<std::shared_ptr<StreamedTables>*>(aux);
        Table* table = argc == 4 ? tables.table(std::strtoul(argv[3], nullptr, 10)) : nullptr;
        if (!table) {
            *error = sqlite3_mprintf("%s", "no such streamed table");
            return SQLITE_ERROR;
        }
        std::string schema = "CREATE TABLE x(";
        for (std::size_t i = 0; i < table->columns.size(); ++i)
            schema += (i ? ", " : "") + doubleQuoted(table->columns[i].name) + " "
                      + declaredType(table->columns[i].kind);
        schema += ")";
        if (sqlite3_declare_vtab(db, schema.c_str()) != SQLITE_OK) {
            *error = sqlite3_mprintf("%s", sqlite3_errmsg(db));
            return SQLITE_ERROR;
        }
        auto* vtab = new TableVtab;
        vtab->table = table;
        *out = vtab;
        return SQLITE_OK;
    } catch (const std::bad_alloc&) {
        return SQLITE_NOMEM;
    }
}

int tableDisconnect(sqlite3_vtab* vtab)
{
    delete static_cast<TableVtab*>(vtab);
    return SQLITE_OK;
}

// A lookup by one value of a column ("=" under the binary collation) when the
// query has one, else a scan. SQLite checks the constraint again on every row
// given, so a lookup that must fall back to a scan is still right.
int tableBestIndex(sqlite3_vtab* vtab, sqlite3_index_info* info)
{
    const Table& table = *static_cast<TableVtab*>(vtab)->table;
    for (int i = 0; i < info->nConstraint; ++i) {
        const auto& constraint = info->aConstraint[i];
        if (!constraint.usable || constraint.op != SQLITE_INDEX_CONSTRAINT_EQ || constraint.iColumn < 0
            || !ValueIndex::indexes(table.columns[static_cast<std::size_t>(constraint.iColumn)].kind)
            || sqlite3_stricmp(sqlite3_vtab_collation(info, i), "BINARY") != 0)
            continue;
        info->aConstraintUsage[i].argvIndex = 1;
        info->idxNum = constraint.iColumn + 1;
        info->estimatedRows = static_cast<sqlite3_int64>(LookupRows);
        info->estimatedCost = LookupRows;
        return SQLITE_OK;
    }
    info->idxNum = 0;
    double rows = ScanRows;
    bool termed = false;
    for (int i = 0; i < info->nConstraint; ++i)
        if (info->aConstraint[i].op == SQLITE_INDEX_CONSTRAINT_EQ && info->aConstraint[i].iColumn >= 0) {
            if (termed)
                rows *= TermShare;
            termed = true;
        }
    info->estimatedRows = static_cast<sqlite3_int64>(rows);
    info->estimatedCost = rows;
    return SQLITE_OK;
}

int tableOpen(sqlite3_vtab* vtab, sqlite3_vtab_cursor** out)
{
    auto* cursor = new (std::nothrow) TableCursor;
    if (!cursor)
        return SQLITE_NOMEM;
    cursor->table = static_cast<TableVtab*>(vtab)->table;
    *out = cursor;
    return SQLITE_OK;
}

int tableClose(sqlite3_vtab_cursor* cursor)
{
    delete static_cast<TableCursor*>(cursor);
    return SQLITE_OK;
}

int tableFilter(sqlite3_vtab_cursor* base, int idxNum, const char* /*idxStr*/, int argc, sqlite3_value** argv)
{
    auto* cursor = static_cast<TableCursor*>(base);
    Table& table = *cursor->table;
    cursor->index = nullptr;
    try {
        if (idxNum > 0 && argc == 1) {
            const int column = idxNum - 1;
            if (lookupKey(table.columns[static_cast<std::size_t>(column)].kind, argv[0], cursor->key)) {
                std::unique_ptr<ValueIndex>& index = table.indexes[static_cast<std::size_t>(column)];
                if (!index)
                    index = std::make_unique<ValueIndex>(table.rows, column + 1);
                cursor->index = index.get();
                cursor->moveTo(index->first(cursor->key));
                return SQLITE_OK;
            }
        }
        cursor->moveTo(0);
        return SQLITE_OK;
    } catch (const std::bad_alloc&) {
        return SQLITE_NOMEM;
    }
}

int tableNext(sqlite3_vtab_cursor* base)
{
    auto* cursor = static_cast<TableCursor*>(base);
    cursor->moveTo(cursor->index ? cursor->index->next(cursor->row, cursor->key) : cursor->row + 1);
    return SQLITE_OK;
}

int tableEof(sqlite3_vtab_cursor* cursor)
{
    return static_cast<TableCursor*>(cursor)->atEnd();
}

int tableColumn(sqlite3_vtab_cursor* base, sqlite3_context* context, int number)
{
    try {
        const Value& value = static_cast<TableCursor*>(base)->value(number);
        switch (value.tag) {
        case IntegerTag:
            sqlite3_result_int(context, load<std::int32_t>(value.at));
            break;
        case RealTag:
            sqlite3_result_double(context, load<double>(value.at));
            break;
        case TextTag: {
            const std::string_view text = value.key();
            sqlite3_result_text(context, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
            break;
        }
        case BlobTag: {
            const std::string_view blob = value.key();
            sqlite3_result_blob(context, blob.data(), static_cast<int>(blob.size()), SQLITE_STATIC);
            break;
        }
        default:
            sqlite3_result_null(context);
        }
        return SQLITE_OK;
    } catch (const std::bad_alloc&) {
        return SQLITE_NOMEM;
    }
}

int tableRowid(sqlite3_vtab_cursor* cursor, sqlite3_int64* id)
{
    *id = static_cast<TableCursor*>(cursor)->row + 1;
    return SQLITE_OK;
}

// Read only: no xUpdate, no transactions of its own.
sqlite3_module tableModule()
{
    sqlite3_module module{};
    module.xCreate = tableConnect;
    module.xConnect = tableConnect;
    module.xBestIndex = tableBestIndex;
    module.xDisconnect = tableDisconnect;
    module.xDestroy = tableDisconnect;
    module.xOpen = tableOpen;
    module.xClose = tableClose;
    module.xFilter = tableFilter;
    module.xNext = tableNext;
    module.xEof = tableEof;
    module.xColumn = tableColumn;
    module.xRowid = tableRowid;
    return module;
}

const sqlite3_module TableModule = tableModule();

void releaseTables(void* tables)
{
    delete static_cast<std::shared_ptr<StreamedTables>*>(tables);
}
} // namespace

std::shared_ptr<StreamedTables> StreamedTables::attachTo(sqlite3* db)
{
    auto tables = std::make_shared<StreamedTables>();
    auto* kept = new std::shared_ptr<StreamedTables>(tables);
    // On failure SQLite has already released kept.
    if (sqlite3_create_module_v2(db, Module, &TableModule, kept, releaseTables) != SQLITE_OK)
        throw Failure(sqlite3_errmsg(db));
    return tables;
}

std::string_view StreamedTables::keep(std::string_view message)
{
    if (message.empty())
        return {};
    auto& copy = messages_.emplace_back(std::make_unique_for_overwrite<char[]>(message.size()));
    std::memcpy(copy.get(), message.data(), message.size());
    return {copy.get(), message.size()};
}

StreamedTables::Table& StreamedTables::add(std::vector<StreamColumn> columns)
{
    return *tables_.emplace_back(std::make_unique<Table>(tables_.size(), std::move(columns)));
}

StreamedTables::Table* StreamedTables::table(std::size_t number)
{
    return number < tables_.size() ? tables_[number].get() : nullptr;
}

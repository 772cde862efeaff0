#include "catalogue/jet/JetTableCopy.h"

#include "catalogue/jet/Sqlite.h"
#include "form/Failure.h"

#include <mdbtools.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace {
constexpr int RowOffsetMask = 0x1fff;
constexpr int RowDeleted = 0x4000;

struct MdbCloser {
    void operator()(MdbHandle* mdb) const { mdb_close(mdb); }
};
struct TableFreer {
    void operator()(MdbTableDef* table) const { mdb_free_tabledef(table); }
};
struct TextFreer {
    void operator()(char* text) const { g_free(text); }
};
using MdbFileOwner = std::unique_ptr<MdbHandle, MdbCloser>;
using MdbTableOwner = std::unique_ptr<MdbTableDef, TableFreer>;
using MdbTextOwner = std::unique_ptr<char, TextFreer>;

const char* sqliteType(int mdbType)
{
    switch (mdbType) {
    case MDB_BOOL:
    case MDB_BYTE:
    case MDB_INT:
    case MDB_LONGINT:
    case MDB_COMPLEX:
        return "INTEGER";
    case MDB_FLOAT:
    case MDB_DOUBLE:
        return "REAL";
    case MDB_MONEY:
    case MDB_NUMERIC:
        return "NUMERIC";
    case MDB_DATETIME:
    case MDB_TEXT:
    case MDB_MEMO:
    case MDB_REPID:
        return "TEXT";
    case MDB_BINARY:
        return "BLOB";
    default:
        return nullptr; // OLE Object and kinds libmdb does not decode
    }
}

void bindText(sqlite3_stmt* insert, int parameter, char* text)
{
    MdbTextOwner owned(text);
    sqlite3_bind_text(insert, parameter, owned ? owned.get() : "", -1, SQLITE_TRANSIENT);
}

// Binds one non-null value as found on the current page. Text is decoded into
// the column's own buffer, which stays valid until the row is inserted.
void bindValue(MdbHandle* mdb, const MdbColumn* column, const MdbField& field, sqlite3_stmt* insert, int parameter,
               std::vector<char>& textBuffer)
{
    void* page = mdb->pg_buf;
    const int start = field.start;
    switch (column->col_type) {
    case MDB_BYTE:
        sqlite3_bind_int(insert, parameter, mdb_get_byte(page, start));
        break;
    case MDB_INT:
        sqlite3_bind_int(insert, parameter, static_cast<std::int16_t>(mdb_get_int16(page, start)));
        break;
    case MDB_LONGINT:
    case MDB_COMPLEX:
        sqlite3_bind_int(insert, parameter, static_cast<std::int32_t>(mdb_get_int32(page, start)));
        break;
    case MDB_FLOAT:
        sqlite3_bind_double(insert, parameter, mdb_get_single(page, start));
        break;
    case MDB_DOUBLE:
        sqlite3_bind_double(insert, parameter, mdb_get_double(page, start));
        break;
    case MDB_NUMERIC:
        bindText(insert, parameter, mdb_numeric_to_string(mdb, start, column->col_scale, column->col_prec));
        break;
    case MDB_TEXT: {
        const int length = mdb_unicode2ascii(mdb, static_cast<const char*>(page) + start, field.siz,
                                             textBuffer.data(), textBuffer.size());
        sqlite3_bind_text(insert, parameter, textBuffer.data(), length, SQLITE_STATIC);
        break;
    }
    case MDB_BINARY:
        sqlite3_bind_blob(insert, parameter, static_cast<const char*>(page) + start, field.siz, SQLITE_TRANSIENT);
        break;
    default:
        bindText(insert, parameter, mdb_col_to_string(mdb, page, start, column->col_type, field.siz));
        break;
    }
}

void copyTable(MdbHandle* mdb, MdbCatalogEntry* entry, SqliteDatabase& db)
{
    MdbTableOwner table(mdb_read_table(entry));
    if (!table)
        throw Failure(std::string("cannot read the definition of table ") + entry->object_name);
    mdb_read_columns(table.get());

    // Copied columns, in table order, each with its insert parameter.
    std::vector<int> parameterOf(table->num_cols, 0);
    std::string create = "CREATE TABLE " + quotedIdentifier(table->name) + " (";
    std::string values;
    int parameters = 0;
    for (unsigned i = 0; i < table->num_cols; ++i) {
        const auto* column = static_cast<MdbColumn*>(g_ptr_array_index(table->columns, i));
        const char* type = sqliteType(column->col_type);
        if (!type)
            continue;
        parameterOf[i] = ++parameters;
        create += (parameters > 1 ? ", " : "") + quotedIdentifier(column->name) + " " + type;
        values += parameters > 1 ? ",?" : "?";
    }
    if (parameters == 0)
        return;
    db.execute(create + ")");
    SqliteStatement insert(db, "INSERT INTO " + quotedIdentifier(table->name) + " VALUES (" + values + ")");

    std::vector<MdbField> fields(table->num_cols);
    // Jet text is at most 255 characters, up to 3 bytes each in UTF-8.
    std::vector<std::vector<char>> textBuffers(table->num_cols, std::vector<char>(1024));
    mdb_rewind_table(table.get());
    while (mdb_read_next_dpg(table.get())) {
        const int rows = mdb_get_int16(mdb->pg_buf, mdb->fmt->row_count_offset);
        for (int row = 0; row < rows; ++row) {
            int start = 0;
            size_t size = 0;
            if (mdb_find_row(mdb, row, &start, &size) != 0 || size == 0 || (start & RowDeleted))
                continue;
            const int cracked = mdb_crack_row(table.get(), start & RowOffsetMask, size, fields.data());
            if (cracked < 0)
                continue;
            for (int f = 0; f < cracked && f < static_cast<int>(table->num_cols); ++f) {
                const int columnIndex = fields[f].colnum;
                if (columnIndex < 0 || columnIndex >= static_cast<int>(table->num_cols) || !parameterOf[columnIndex])
                    continue;
                const auto* column = static_cast<MdbColumn*>(g_ptr_array_index(table->columns, columnIndex));
                const int parameter = parameterOf[columnIndex];
                // A Yes/No value is kept in the null bit itself.
                if (column->col_type == MDB_BOOL)
                    sqlite3_bind_int(insert.get(), parameter, fields[f].is_null ? 0 : 1);
                else if (!fields[f].is_null)
                    bindValue(mdb, column, fields[f], insert.get(), parameter, textBuffers[columnIndex]);
            }
            insert.step();
            insert.reset();
        }
    }
}
}

std::string copyJetTables(const std::string& path)
{
    MdbFileOwner mdb(mdb_open(path.c_str(), MDB_NOFLAGS));
    if (!mdb)
        throw Failure("libmdb cannot open the file");
    mdb_set_date_fmt(mdb.get(), "%Y-%m-%d %H:%M:%S");
    if (!mdb_read_catalog(mdb.get(), MDB_TABLE))
        throw Failure("cannot read the table catalogue");

    SqliteDatabase db;
    db.execute("BEGIN");
    for (unsigned i = 0; i < mdb->num_catalog; ++i) {
        auto* entry = static_cast<MdbCatalogEntry*>(g_ptr_array_index(mdb->catalog, i));
        if (entry->object_type == MDB_TABLE && mdb_is_user_table(entry))
            copyTable(mdb.get(), entry, db);
    }
    db.execute("COMMIT");
    return db.serialize();
}

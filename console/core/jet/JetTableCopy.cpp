#include "JetTableCopy.h"

#include "Failure.h"
#include "FieldText.h"
#include "TableStreamWriter.h"

#include <mdbtools.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string_view>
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

// The kind a column is copied as; none for OLE Object and kinds libmdb does
// not decode.
std::optional<ColumnKind> kindOf(int mdbType)
{
    switch (mdbType) {
    case MDB_BOOL:
        return ColumnKind::Boolean;
    case MDB_BYTE:
    case MDB_INT:
    case MDB_LONGINT:
    case MDB_COMPLEX:
        return ColumnKind::Integer;
    case MDB_FLOAT:
        return ColumnKind::Single;
    case MDB_DOUBLE:
        return ColumnKind::Double;
    // SQLite has no exact decimal type: Currency and Decimal are kept as text.
    case MDB_MONEY:
    case MDB_NUMERIC:
    case MDB_DATETIME:
    case MDB_TEXT:
    case MDB_MEMO:
    case MDB_REPID:
        return ColumnKind::Text;
    case MDB_BINARY:
        return ColumnKind::Blob;
    default:
        return std::nullopt;
    }
}

void writeText(TableStreamWriter& out, int position, char* text)
{
    MdbTextOwner owned(text);
    out.text(position, owned ? owned.get() : "");
}

// libmdb writes a Currency or Decimal with every digit of its scale ("12.5000").
void writeDecimal(TableStreamWriter& out, int position, char* text)
{
    MdbTextOwner owned(text);
    out.text(position, decimalText(owned ? owned.get() : ""));
}

// Jet 4 text stored compressed (0xFF 0xFE, then a byte a character) that is
// plain ASCII: its bytes after the mark are the text, taken as they lie on the
// page. A zero byte would switch the compression, so such text is left to
// the other paths. Checked eight bytes at a time.
std::optional<std::string_view> compressedAscii(const MdbHandle* mdb, const char* text, std::size_t size)
{
    if (IS_JET3(mdb) || size < 2 || static_cast<unsigned char>(text[0]) != 0xff
        || static_cast<unsigned char>(text[1]) != 0xfe)
        return std::nullopt;
    constexpr std::uint64_t Ones = 0x0101010101010101u;
    constexpr std::uint64_t Highs = 0x8080808080808080u;
    std::size_t i = 2;
    for (; i + 8 <= size; i += 8) {
        std::uint64_t bytes;
        std::memcpy(&bytes, text + i, 8);
        // A byte of zero borrows into its high bit; a byte of 0x80 or more has it.
        if (((bytes - Ones) | bytes) & Highs)
            return std::nullopt;
    }
    for (; i < size; ++i)
        if (text[i] == 0 || static_cast<unsigned char>(text[i]) >= 0x80)
            return std::nullopt;
    return std::string_view(text + 2, size - 2);
}

// Jet 4 text stored as UCS-2 that is plain ASCII, copied to out. Its length,
// or -1 for any other text, which libmdb converts.
int ucs2Ascii(const MdbHandle* mdb, const unsigned char* text, std::size_t size, std::vector<char>& out)
{
    if (IS_JET3(mdb) || size > out.size() || size % 2)
        return -1;
    int length = 0;
    for (std::size_t i = 0; i < size; i += 2) {
        if (text[i] == 0 || text[i] >= 0x80 || text[i + 1] != 0)
            return -1;
        out[static_cast<std::size_t>(length++)] = static_cast<char>(text[i]);
    }
    return length;
}

// Writes one non-null value as found on the current page.
void writeValue(MdbHandle* mdb, const MdbColumn* column, const MdbField& field, TableStreamWriter& out,
                int position, std::vector<char>& textBuffer)
{
    const auto* page = reinterpret_cast<const char*>(mdb->pg_buf);
    const int start = field.start;
    switch (column->col_type) {
    case MDB_BYTE:
        out.integer(position, mdb_get_byte(mdb->pg_buf, start));
        break;
    case MDB_INT:
        out.integer(position, static_cast<std::int16_t>(mdb_get_int16(mdb->pg_buf, start)));
        break;
    case MDB_LONGINT:
    case MDB_COMPLEX:
        out.integer(position, static_cast<std::int32_t>(mdb_get_int32(mdb->pg_buf, start)));
        break;
    case MDB_FLOAT:
        out.real(position, mdb_get_single(mdb->pg_buf, start));
        break;
    case MDB_DOUBLE:
        out.real(position, mdb_get_double(mdb->pg_buf, start));
        break;
    case MDB_MONEY:
        writeDecimal(out, position, mdb_money_to_string(mdb, start));
        break;
    case MDB_NUMERIC:
        writeDecimal(out, position, mdb_numeric_to_string(mdb, start, column->col_scale, column->col_prec));
        break;
    case MDB_TEXT: {
        const auto size = static_cast<std::size_t>(field.siz);
        if (const auto text = compressedAscii(mdb, page + start, size)) {
            out.text(position, *text);
            break;
        }
        int length = ucs2Ascii(mdb, mdb->pg_buf + start, size, textBuffer);
        if (length < 0)
            length = mdb_unicode2ascii(mdb, page + start, field.siz, textBuffer.data(), textBuffer.size());
        out.text(position, {textBuffer.data(), static_cast<std::size_t>(length)});
        break;
    }
    case MDB_BINARY:
        out.blob(position, std::string_view(page + start, static_cast<std::size_t>(field.siz)));
        break;
    default:
        writeText(out, position, mdb_col_to_string(mdb, mdb->pg_buf, start, column->col_type, field.siz));
        break;
    }
}

void copyTable(MdbHandle* mdb, MdbCatalogEntry* entry, TableStreamWriter& out)
{
    MdbTableOwner table(mdb_read_table(entry));
    if (!table)
        throw Failure(std::string("cannot read the definition of table ") + entry->object_name);
    // A damaged definition can name more columns than libmdb could read.
    if (!mdb_read_columns(table.get()) || table->columns->len < table->num_cols)
        throw Failure(std::string("cannot read the columns of table ") + entry->object_name);

    // Copied columns, in table order, each with its position in the copy.
    std::vector<int> positionOf(table->num_cols, 0);
    std::vector<StreamColumn> copied;
    for (unsigned i = 0; i < table->num_cols; ++i) {
        const auto* column = static_cast<MdbColumn*>(g_ptr_array_index(table->columns, i));
        if (const auto kind = kindOf(column->col_type)) {
            copied.push_back({column->name, *kind});
            positionOf[i] = static_cast<int>(copied.size());
        }
    }
    if (copied.empty())
        return;
    out.beginTable(table->name, copied);

    std::vector<MdbField> fields(table->num_cols);
    // Jet text is at most 255 characters, up to 3 bytes each in UTF-8.
    std::vector<char> textBuffer(1024);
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
            out.beginRow();
            for (int f = 0; f < cracked && f < static_cast<int>(table->num_cols); ++f) {
                const int columnIndex = fields[f].colnum;
                if (columnIndex < 0 || columnIndex >= static_cast<int>(table->num_cols) || !positionOf[columnIndex])
                    continue;
                const auto* column = static_cast<MdbColumn*>(g_ptr_array_index(table->columns, columnIndex));
                const int position = positionOf[columnIndex];
                // A Yes/No value is kept in the null bit itself.
                if (column->col_type == MDB_BOOL)
                    out.integer(position, fields[f].is_null ? 0 : 1);
                else if (!fields[f].is_null) {
                    // libmdb takes a damaged row's offsets as they come; a value
                    // reaching past the page would be read from beyond it.
                    if (fields[f].start < 0 || fields[f].siz < 0
                        || fields[f].start + fields[f].siz > static_cast<int>(mdb->fmt->pg_size))
                        throw Failure(std::string("the table ") + table->name
                                      + " is damaged: a value lies outside its page");
                    writeValue(mdb, column, fields[f], out, position, textBuffer);
                }
            }
            out.endRow();
        }
    }
}
}

void copyJetTables(const std::string& path, TableStreamWriter& out)
{
    MdbFileOwner mdb(mdb_open(path.c_str(), MDB_NOFLAGS));
    if (!mdb)
        throw Failure("libmdb cannot open the file");
    mdb_set_date_fmt(mdb.get(), "%Y-%m-%d %H:%M:%S");
    if (!mdb_read_catalog(mdb.get(), MDB_TABLE))
        throw Failure("cannot read the table catalogue");

    for (unsigned i = 0; i < mdb->num_catalog; ++i) {
        auto* entry = static_cast<MdbCatalogEntry*>(g_ptr_array_index(mdb->catalog, i));
        if (entry->object_type == MDB_TABLE && mdb_is_user_table(entry))
            copyTable(mdb.get(), entry, out);
    }
    out.finish();
}

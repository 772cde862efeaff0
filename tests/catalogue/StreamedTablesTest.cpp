// Queries over the tables as streamed from the reader (virtual tables over
// the messages) give what they gave over the same rows copied into SQLite
// tables with their shared columns indexed: the same columns, values, types
// and rows in the same order, joins included.
#include "IsolatedCall.h"
#include "Sqlite.h"
#include "TableStreamLoader.h"
#include "TableStreamWriter.h"

#include "CatalogueQuery.h"
#include "DoubleQuoted.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

using namespace std::chrono_literals;

namespace {

using Value = std::optional<std::variant<std::int32_t, double, std::string>>;

// One table in memory, the common source of both databases. Each row holds one Value per column in
// column order, and its alternative has to match the column's kind; an empty optional stands for
// null.
struct Table {
    std::string name;
    std::vector<StreamColumn> columns;
    std::vector<std::vector<Value>> rows;
};

void writeStream(ParentChannel& channel, const std::vector<Table>& tables)
{
    TableStreamWriter out(channel);
    for (const Table& table : tables) {
        out.beginTable(table.name, table.columns);
        for (const auto& row : table.rows) {
            out.beginRow();
            for (std::size_t c = 0; c < row.size(); ++c) {
                // A null is sent by leaving its position out, and the loader fills the gap.
                // Positions count from 1: of a row {null, 100} only position 2 is written.
                if (!row[c])
                    continue;
                const int position = static_cast<int>(c + 1);
                // std::get throws if the Value holds another alternative than the kind calls for.
                // Text and Blob both carry a std::string, so only the kind tells them apart.
                switch (table.columns[c].kind) {
                case ColumnKind::Integer:
                case ColumnKind::Boolean:
                    out.integer(position, std::get<std::int32_t>(*row[c]));
                    break;
                case ColumnKind::Single:
                case ColumnKind::Double:
                    out.real(position, std::get<double>(*row[c]));
                    break;
                case ColumnKind::Text:
                    out.text(position, std::get<std::string>(*row[c]));
                    break;
                case ColumnKind::Blob:
                    out.blob(position, std::get<std::string>(*row[c]));
                    break;
                }
            }
            out.endRow();
        }
    }
    out.finish();
}

// The tables streamed from a reader child into db.
void loadStreamed(SqliteDatabase& db, const std::vector<Table>& tables)
{
    TableStreamLoader loader(db);
    // The first lambda writes inside the child, the second hands each message to the loader on
    // this side, so the rows cross a process boundary in encoded form.
    runIsolated([&](ParentChannel& channel) { writeStream(channel, tables); },
                [&](std::string_view message) { loader.receive(message); }, 60s, std::size_t{256} << 20);
    loader.finish();
}

// The tables copied into SQLite tables of the same declared types, every
// column that more than one table has indexed.
void loadCopied(SqliteDatabase& db, const std::vector<Table>& tables)
{
    // Counts the tables per column name. In the scrambled catalogue only NodeKey is in more than
    // one, with a count of 3, so it gets an index in each table and no other column does.
    std::map<std::string, int> tablesWith;
    for (const Table& table : tables)
        for (const StreamColumn& column : table.columns)
            ++tablesWith[column.name];
    int indexes = 0;
    for (const Table& table : tables) {
        std::string create = "CREATE TABLE " + doubleQuoted(table.name) + " (";
        std::string insert = "INSERT INTO " + doubleQuoted(table.name) + " VALUES (";
        for (std::size_t c = 0; c < table.columns.size(); ++c) {
            create += (c ? ", " : "") + doubleQuoted(table.columns[c].name) + " " + declaredType(table.columns[c].kind);
            insert += c ? ",?" : "?";
        }
        db.execute(create + ")");
        SqliteStatement statement(db, insert + ")");
        for (const auto& row : table.rows) {
            for (std::size_t c = 0; c < row.size(); ++c) {
                const int parameter = static_cast<int>(c + 1);
                // A null is bound explicitly because sqlite3_reset keeps earlier bindings, and the
                // previous row's value could show up again. Blobs are told from text by kind,
                // since a string bound as text would be stored with another type; SQLITE_TRANSIENT
                // makes SQLite take its own copy of the bytes.
                if (!row[c])
                    statement.bindNull(parameter);
                else if (const auto* number = std::get_if<std::int32_t>(&*row[c]))
                    statement.bind(parameter, *number);
                else if (const auto* real = std::get_if<double>(&*row[c]))
                    sqlite3_bind_double(statement.get(), parameter, *real);
                else if (table.columns[c].kind == ColumnKind::Blob)
                    sqlite3_bind_blob(statement.get(), parameter, std::get<std::string>(*row[c]).data(),
                                      static_cast<int>(std::get<std::string>(*row[c]).size()), SQLITE_TRANSIENT);
                else
                    statement.bind(parameter, std::get<std::string>(*row[c]));
            }
            statement.step();
            statement.reset();
        }
        // Index names share one namespace in a SQLite database, hence the running number: join 1,
        // join 2, join 3. Equal keys in an index are ordered by rowid, so repeated node keys still
        // come out in insertion order.
        for (const StreamColumn& column : table.columns)
            if (tablesWith[column.name] > 1)
                db.execute("CREATE INDEX \"join " + std::to_string(++indexes) + "\" ON " + doubleQuoted(table.name)
                           + " (" + doubleQuoted(column.name) + ")");
    }
}

// Every column's name, table and declared type, then every row's values
// with their types, in the order the query gives them.
std::vector<std::string> answer(SqliteDatabase& db, const std::string& query)
{
    SqliteStatement statement(db, query);
    sqlite3_stmt* s = statement.get();
    std::vector<std::string> lines;
    std::string header;
    for (int i = 0; i < sqlite3_column_count(s); ++i) {
        // Both are null for an expression such as count(*), whose header entry then has nothing
        // after the @ or the colon. For a column the table's real name is given even under an
        // alias, so tblNode a still reports tblNode.
        const char* table = sqlite3_column_table_name(s, i);
        const char* declared = sqlite3_column_decltype(s, i);
        header += std::string(sqlite3_column_name(s, i)) + "@" + (table ? table : "") + ":"
                  + (declared ? declared : "") + " ";
    }
    lines.push_back(header);
    while (statement.step()) {
        std::string line;
        for (int i = 0; i < sqlite3_column_count(s); ++i) {
            // The bytes are counted after the text has been fetched, so the length belongs to the
            // text form. A null gives 5: and an empty string 3:, which keeps the two apart.
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s, i));
            line += std::to_string(sqlite3_column_type(s, i)) + ":"
                    + (text ? std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(s, i))) : "") + " ";
        }
        lines.push_back(line);
    }
    return lines;
}

// The catalogue's three tables, each in an order of its own, with node keys
// that repeat, that only some tables have, and that are null.
std::vector<Table> scrambledCatalogue()
{
    using K = ColumnKind;
    Table node{"tblNode", {{"NodeKey", K::Text}, {"Location", K::Text}, {"ParentDeviceKey", K::Integer}}, {}};
    Table device{"tblNodeDevice",
                 {{"NodeKey", K::Text}, {"DeviceKey", K::Integer}, {"DeviceLib", K::Text}, {"ImageID", K::Integer},
                  {"DeviceNode", K::Integer}},
                 {}};
    Table video{"tblDeviceVideo",
                {{"NodeKey", K::Text}, {"NetworkIP", K::Text}, {"NetworkPort", K::Integer},
                 {"DeviceAccount", K::Text}, {"DevicePassword", K::Text}},
                {}};
    const auto key = [](int i) { return Value("A3!B" + std::to_string(i) + "!C1!D1"); };
    for (int i = 0; i < 40; ++i) {
        // 7, 11 and 13 share no factor with 40, so each formula visits 0 to 39 once, in an order
        // of its own: the first two passes give n 0 and 7, d 3 and 14, v 5 and 18.
        const int n = (i * 7) % 40, d = (i * 11 + 3) % 40, v = (i * 13 + 5) % 40;
        // Leaves out nodes 4, 13, 22 and 31; the test for devices below leaves out 2, 13, 24 and
        // 35. Video has all 40 keys, so joins meet keys missing from one table or, for 13, from
        // two.
        if (n % 9 != 4)
            node.rows.push_back({key(n), Value("Location " + std::to_string(n)), Value(std::int32_t{n})});
        if (d % 11 != 2)
            device.rows.push_back({key(d), Value(std::int32_t{100 + d % 5}), Value("lib"), Value(std::int32_t{d}),
                                   Value(std::int32_t{1 + d % 2})});
        video.rows.push_back({key(v), Value("10.0.0." + std::to_string(v)), Value(std::int32_t{80 + v % 3}),
                              Value(std::string("root")), Value("pw" + std::to_string(v))});
        // Keys 1, 7, 13, 19, 25, 31 and 37 get a second video row, so node 7, for one, joins to
        // two rows.
        if (v % 6 == 1)
            video.rows.push_back({key(v), Value("10.0.1." + std::to_string(v)), Value(std::int32_t{554}),
                                  Value(std::string("")), Value(std::string("second"))});
    }
    // A null key equals nothing, not even the null key in the device table, so neither row matches
    // in a join on NodeKey; the left join still keeps the node row.
    node.rows.push_back({std::nullopt, Value(std::string("No key")), std::nullopt});
    device.rows.push_back({std::nullopt, Value(std::int32_t{100}), std::nullopt, std::nullopt, std::nullopt});
    return {node, device, video};
}

TEST(StreamedTables, QueriesAnswerAsOverCopiedIndexedTables)
{
    const std::vector<Table> tables = scrambledCatalogue();
    SqliteDatabase streamed;
    loadStreamed(streamed, tables);
    SqliteDatabase copied;
    loadCopied(copied, tables);

    // Without an order by, rows come as the query plan visits them, and swapping the from list or
    // the join chain changes which table may be outermost. Other queries cover lookups where
    // types, collation or indexes matter: 102 as text against an integer column, a lower-case key
    // under nocase, a join over columns that have no index, and a table joined to itself.
    const char* queries[] = {
        CatalogueQuery,
        "select * from tblNodeDevice, tblNode, tblDeviceVideo where tblNode.NodeKey = tblNodeDevice.NodeKey and "
        "tblNodeDevice.NodeKey = tblDeviceVideo.NodeKey",
        "select * from tblDeviceVideo, tblNode, tblNodeDevice where tblNode.NodeKey = tblNodeDevice.NodeKey and "
        "tblNodeDevice.NodeKey = tblDeviceVideo.NodeKey",
        "select * from tblNode, tblNodeDevice, tblDeviceVideo where tblNode.NodeKey = tblNodeDevice.NodeKey and "
        "tblNode.NodeKey = tblDeviceVideo.NodeKey",
        "select * from tblNode, tblNodeDevice, tblDeviceVideo where tblDeviceVideo.NodeKey = tblNodeDevice.NodeKey "
        "and tblNode.NodeKey = tblDeviceVideo.NodeKey",
        "select * from tblNode, tblNodeDevice where tblNode.NodeKey = tblNodeDevice.NodeKey",
        "select * from tblNodeDevice, tblNode where tblNodeDevice.NodeKey = tblNode.NodeKey",
        "select * from tblNode n join tblDeviceVideo v on v.NodeKey = n.NodeKey",
        "select * from tblNode left join tblNodeDevice on tblNode.NodeKey = tblNodeDevice.NodeKey",
        "select * from tblNode",
        "select * from tblDeviceVideo where NodeKey = 'A3!B7!C1!D1'",
        "select * from tblNodeDevice where DeviceKey = 102",
        "select * from tblNodeDevice where DeviceKey = '102'",
        "select * from tblNode where NodeKey = 'a3!b7!c1!d1' collate nocase",
        "select count(*), sum(NetworkPort) from tblDeviceVideo",
        "select Location, NetworkIP from tblNode, tblDeviceVideo where tblNode.NodeKey = tblDeviceVideo.NodeKey "
        "order by NetworkIP desc",
        "select * from tblNode, tblNodeDevice where tblNode.ParentDeviceKey = tblNodeDevice.ImageID",
        "select * from tblNode a, tblNode b where a.NodeKey = b.NodeKey",
        "select * from tblNode, tblNodeDevice where tblNode.NodeKey = tblNodeDevice.NodeKey and DeviceKey = 101",
        "select * from tblNode, tblNodeDevice, tblDeviceVideo where tblNode.NodeKey = tblNodeDevice.NodeKey and "
        "tblNodeDevice.NodeKey = tblDeviceVideo.NodeKey and NetworkPort = 81",
        "select * from tblNode, tblNodeDevice, tblDeviceVideo, tblNode x where tblNode.NodeKey = tblNodeDevice.NodeKey"
        " and tblNodeDevice.NodeKey = tblDeviceVideo.NodeKey and tblDeviceVideo.NodeKey = x.NodeKey",
    };
    for (const char* query : queries) {
        SCOPED_TRACE(query);
        // The lists are compared unsorted, so a different row order fails too; EXPECT lets the
        // remaining queries run.
        EXPECT_EQ(answer(streamed, query), answer(copied, query));
    }
}

} // namespace

#pragma once
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class MessageReader;
class SqliteDatabase;
class SqliteStatement;

// Loads the tables of the stream into an SQLite database inside one
// transaction. Rows go in batches through one prepared multi-row insert per
// table (far fewer statement runs); the rows of a message that do not fill a
// batch go through a single-row insert. Every message is checked as it is
// read: a malformed one fails, it never reads past its end.
class TableStreamLoader {
public:
    explicit TableStreamLoader(SqliteDatabase& db);
    ~TableStreamLoader();
    void receive(std::string_view message);
    // Indexes the columns that more than one table has (the likely join
    // columns) and commits the loaded tables.
    void finish();

private:
    void createTable(MessageReader& in);
    // Binds the row's values to the parameters of insert from firstParameter on.
    void bindRow(MessageReader& in, SqliteStatement& insert, int firstParameter);
    void insertPendingRows();

    SqliteDatabase& db_;
    std::unique_ptr<SqliteStatement> insertBatch_;
    std::unique_ptr<SqliteStatement> insertOne_;
    int columnCount_ = 0;
    int batchRows_ = 0;
    // Rows of the current message bound to insertBatch_ but not yet inserted,
    // and the rest of the message from the first of them on.
    int pendingRows_ = 0;
    std::string_view pendingStart_;
    // The tables' names and their columns' names, quoted.
    std::vector<std::pair<std::string, std::vector<std::string>>> tables_;
};

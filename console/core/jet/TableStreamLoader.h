#pragma once
#include "StreamedTables.h"

#include <memory>
#include <string_view>

class MessageReader;
class SqliteDatabase;

// Loads the tables of the stream into an SQLite database as virtual tables
// over the messages themselves (StreamedTables), inside one transaction.
// Every message is checked whole as it arrives: a malformed one fails, and
// nothing ever reads past its end.
class TableStreamLoader {
public:
    explicit TableStreamLoader(SqliteDatabase& db);
    ~TableStreamLoader();
    void receive(std::string_view message);
    // Commits the loaded tables.
    void finish();

private:
    void createTable(MessageReader& in);
    // Checks a row's values against the current table's columns.
    void checkRow(MessageReader& in) const;

    SqliteDatabase& db_;
    std::shared_ptr<StreamedTables> tables_;
    // The table whose rows arrive, once one has been defined.
    StreamedTables::Table* current_ = nullptr;
};

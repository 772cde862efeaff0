#pragma once
#include "TableStreamFormat.h"

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;
class ValueIndex;

// The tables received from the reader, kept as they came: each message is
// kept whole and a row is the place in it where the row's values start (laid
// out as in TableStreamFormat.h, checked on arrival, read by StreamedRow.h).
// SQLite reads each table as a virtual table of the same name and columns,
// so loading copies no value and builds no b-tree: a lookup by value on a
// column (a join) builds that column's hash index (ValueIndex) the first
// time. That is what keeps "Load Device" on a large catalogue within its
// time and memory (bench/catalogue measures both).
class StreamedTables {
public:
    struct Table {
        Table(std::size_t number, std::vector<StreamColumn> columns);
        ~Table();
        // The statement that shows the table to SQLite under that name.
        std::string creation(std::string_view name) const;

        std::size_t number;
        std::vector<StreamColumn> columns;
        // Each row's first value (or its end mark) inside a kept message.
        std::vector<const char*> rows;
        // Per column, built at its first lookup.
        std::vector<std::unique_ptr<ValueIndex>> indexes;
    };

    // Tables whose virtual tables can be created in db: they live as long as
    // the connection or the returned owner, whichever ends last.
    static std::shared_ptr<StreamedTables> attachTo(sqlite3* db);

    // A copy of the message that lives as long as the tables.
    std::string_view keep(std::string_view message);
    // A new table without rows.
    Table& add(std::vector<StreamColumn> columns);
    // The table of that number, or null.
    Table* table(std::size_t number);

private:
    std::vector<std::unique_ptr<char[]>> messages_;
    std::vector<std::unique_ptr<Table>> tables_;
};

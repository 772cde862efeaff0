#pragma once
#include <memory>
#include <optional>
#include <string>
#include <vector>

// A column of a query result: its name and, where the engine reports it, the
// table it comes from.
struct ResultColumn {
    std::string name;
    std::string table;
};

// The rows of one query, read forward once. Values are text, null as nullopt.
class ResultRows {
public:
    virtual ~ResultRows() = default;
    virtual const std::vector<ResultColumn>& columns() const = 0;
    // Advances to the next row; false when there is none.
    virtual bool next() = 0;
    // The current row's value of a column; nullopt for null.
    virtual std::optional<std::string> value(std::size_t column) const = 0;
};

// An open database of one back end.
class DatabaseSession {
public:
    virtual ~DatabaseSession() = default;
    virtual std::unique_ptr<ResultRows> query(const std::string& sql) = 0;
};

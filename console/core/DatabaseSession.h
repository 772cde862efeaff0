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

class ConnectionProperties;

// What a back end needs to open its database: the connection string's
// properties, the ODBC driver to use, and the user and password given apart
// from the string.
struct SessionRequest {
    const ConnectionProperties& properties;
    std::string odbcDriver;
    std::string user;
    std::string password;
};

// A data-access back end, kept in a module of its own (orvane_jet,
// orvane_odbc) whose entry point orvaneSessionBackend returns it.
class SessionBackend {
public:
    virtual ~SessionBackend() = default;
    virtual std::shared_ptr<DatabaseSession> open(const SessionRequest& request) const = 0;

    // The back end in that module, loaded at its first use.
    static const SessionBackend& in(const std::string& module);
};

using SessionBackendEntry = const SessionBackend&();

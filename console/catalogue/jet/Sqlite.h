#pragma once
#include <sqlite3.h>
#include <string>

// Owns an SQLite connection; failures become Failure with SQLite's own message.
class SqliteDatabase {
public:
    // A private in-memory database, without a rollback journal: it is
    // thrown away whole when loading fails. Used by one thread at a time, so
    // without SQLite's per-call locking.
    SqliteDatabase();
    ~SqliteDatabase();
    SqliteDatabase(const SqliteDatabase&) = delete;
    SqliteDatabase& operator=(const SqliteDatabase&) = delete;

    sqlite3* get() const { return db_; }
    void execute(const std::string& sql);
    [[noreturn]] void fail() const;

private:
    sqlite3* db_ = nullptr;
};

// Owns a prepared statement.
class SqliteStatement {
public:
    SqliteStatement(const SqliteDatabase& db, const std::string& sql);
    ~SqliteStatement();
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;

    sqlite3_stmt* get() const { return statement_; }
    // Runs to the next row; false when done.
    bool step();
    void reset();

private:
    const SqliteDatabase& db_;
    sqlite3_stmt* statement_ = nullptr;
};

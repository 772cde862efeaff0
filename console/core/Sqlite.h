#pragma once
#include <sqlite3.h>

#include <string>

// Owns an SQLite connection; failures become Failure with SQLite's own message.
// Used by one thread at a time, so opened without SQLite's per-call locking.
class SqliteDatabase {
public:
    // A private in-memory database without a rollback journal: it is thrown
    // away whole when loading fails.
    SqliteDatabase();
    // The database file at path, created when missing, journalled as usual.
    explicit SqliteDatabase(const std::string& path);
    ~SqliteDatabase();
    SqliteDatabase(const SqliteDatabase&) = delete;
    SqliteDatabase& operator=(const SqliteDatabase&) = delete;

    sqlite3* get() const { return db_; }
    void execute(const std::string& sql);
    [[noreturn]] void fail() const;

private:
    void open(const std::string& path);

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
    void bind(int parameter, const std::string& text);
    void bind(int parameter, int number);
    void bindNull(int parameter);
    // Runs to the next row; false when done.
    bool step();
    void reset();
    int integer(int column) const { return sqlite3_column_int(statement_, column); }
    std::string text(int column) const;

private:
    void check(int status) const;

    const SqliteDatabase& db_;
    sqlite3_stmt* statement_ = nullptr;
};

#pragma once
#include <sqlite3.h>
#include <string>
#include <string_view>

// Owns an SQLite connection; failures become Failure with SQLite's own message.
class SqliteDatabase {
public:
    // A private in-memory database.
    SqliteDatabase();
    ~SqliteDatabase();
    SqliteDatabase(const SqliteDatabase&) = delete;
    SqliteDatabase& operator=(const SqliteDatabase&) = delete;

    sqlite3* get() const { return db_; }
    void execute(const std::string& sql);
    // The whole database as bytes, and back.
    std::string serialize() const;
    void deserialize(std::string_view bytes);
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

// A name quoted as an SQL identifier.
std::string quotedIdentifier(std::string_view name);

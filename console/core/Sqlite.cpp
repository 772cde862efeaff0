#include "Sqlite.h"

#include "Failure.h"

SqliteDatabase::SqliteDatabase()
{
    open(":memory:");
    execute("PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF");
}

SqliteDatabase::SqliteDatabase(const std::string& path)
{
    open(path);
}

void SqliteDatabase::open(const std::string& path)
{
    constexpr int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
    if (sqlite3_open_v2(path.c_str(), &db_, flags, nullptr) != SQLITE_OK) {
        const std::string message = db_ ? sqlite3_errmsg(db_) : "out of memory";
        sqlite3_close(db_);
        throw Failure("Cannot open the database " + path + ": " + message);
    }
}

SqliteDatabase::~SqliteDatabase()
{
    sqlite3_close_v2(db_);
}

void SqliteDatabase::execute(const std::string& sql)
{
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
        fail();
}

void SqliteDatabase::fail() const
{
    throw Failure(sqlite3_errmsg(db_));
}

SqliteStatement::SqliteStatement(const SqliteDatabase& db, const std::string& sql) : db_(db)
{
    check(sqlite3_prepare_v2(db.get(), sql.c_str(), static_cast<int>(sql.size()), &statement_, nullptr));
    if (!statement_)
        throw Failure("The query is empty.");
}

SqliteStatement::~SqliteStatement()
{
    sqlite3_finalize(statement_);
}

void SqliteStatement::check(int status) const
{
    if (status != SQLITE_OK)
        db_.fail();
}

void SqliteStatement::bind(int parameter, const std::string& text)
{
    check(sqlite3_bind_text(statement_, parameter, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT));
}

void SqliteStatement::bind(int parameter, int number)
{
    check(sqlite3_bind_int(statement_, parameter, number));
}

void SqliteStatement::bindNull(int parameter)
{
    check(sqlite3_bind_null(statement_, parameter));
}

bool SqliteStatement::step()
{
    const int rc = sqlite3_step(statement_);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    db_.fail();
}

void SqliteStatement::reset()
{
    sqlite3_reset(statement_);
    sqlite3_clear_bindings(statement_);
}

std::string SqliteStatement::text(int column) const
{
    const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
    return data ? std::string(data, static_cast<std::size_t>(sqlite3_column_bytes(statement_, column))) : std::string();
}

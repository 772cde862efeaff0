#include "PresetStore.h"

#include "form/Failure.h"

#include <sqlite3.h>

namespace {

void check(sqlite3* db, int status)
{
    if (status != SQLITE_OK && status != SQLITE_ROW && status != SQLITE_DONE)
        throw Failure(std::string("Preset database: ") + sqlite3_errmsg(db));
}

// One prepared statement, finalised on every way out.
class Statement {
public:
    Statement(sqlite3* db, const char* sql) : db_(db) { check(db, sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr)); }
    ~Statement() { sqlite3_finalize(stmt_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    void bind(int index, const std::string& text)
    {
        check(db_, sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT));
    }
    void bind(int index, int number) { check(db_, sqlite3_bind_int(stmt_, index, number)); }
    bool step()
    {
        const int status = sqlite3_step(stmt_);
        check(db_, status);
        return status == SQLITE_ROW;
    }
    int integer(int column) { return sqlite3_column_int(stmt_, column); }
    std::string text(int column)
    {
        const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
        return data ? std::string(data, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column))) : std::string();
    }

private:
    sqlite3* db_;
    sqlite3_stmt* stmt_ = nullptr;
};

} // namespace

void PresetStore::Close::operator()(sqlite3* db) const
{
    sqlite3_close(db);
}

PresetStore::PresetStore(const std::string& file)
{
    sqlite3* db = nullptr;
    const int status = sqlite3_open(file.empty() ? ":memory:" : file.c_str(), &db);
    db_.reset(db);
    if (status != SQLITE_OK)
        throw Failure("Cannot open the preset database " + file + ": " + (db ? sqlite3_errmsg(db) : "out of memory"));
    Statement(db, "CREATE TABLE IF NOT EXISTS TblPresetConfig ("
                  " NodeKey TEXT NOT NULL, PresetNo INTEGER NOT NULL, PresetName TEXT NOT NULL,"
                  " PRIMARY KEY (NodeKey, PresetNo))")
        .step();
}

std::vector<std::pair<int, std::string>> PresetStore::load(const std::string& nodeKey)
{
    Statement query(db_.get(), "SELECT PresetNo, PresetName FROM TblPresetConfig WHERE NodeKey = ? ORDER BY PresetNo");
    query.bind(1, nodeKey);
    std::vector<std::pair<int, std::string>> rows;
    while (query.step())
        rows.emplace_back(query.integer(0), query.text(1));
    return rows;
}

void PresetStore::save(const std::string& nodeKey, int presetNo, const std::string& presetName)
{
    Statement upsert(db_.get(), "INSERT INTO TblPresetConfig (NodeKey, PresetNo, PresetName) VALUES (?, ?, ?)"
                                " ON CONFLICT (NodeKey, PresetNo) DO UPDATE SET PresetName = excluded.PresetName");
    upsert.bind(1, nodeKey);
    upsert.bind(2, presetNo);
    upsert.bind(3, presetName);
    upsert.step();
}

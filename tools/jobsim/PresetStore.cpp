#include "PresetStore.h"

#include <sqlite3.h>

#include <stdexcept>

namespace {

// One statement with its parameters bound as text or number; every status
// that is no success throws with SQLite's description.
class Statement {
public:
    Statement(sqlite3* db, const char* sql) : db_(db)
    {
        check(sqlite3_prepare_v2(db, sql, -1, &statement_, nullptr));
    }
    ~Statement() { sqlite3_finalize(statement_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    void bind(int parameter, const std::string& text)
    {
        check(sqlite3_bind_text(statement_, parameter, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT));
    }
    void bind(int parameter, int number) { check(sqlite3_bind_int(statement_, parameter, number)); }

    // Runs to the next row; false when done.
    bool step()
    {
        const int status = sqlite3_step(statement_);
        if (status == SQLITE_ROW)
            return true;
        if (status != SQLITE_DONE)
            check(status);
        return false;
    }

    int integer(int column) const { return sqlite3_column_int(statement_, column); }
    std::string text(int column) const
    {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
        return text ? std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(statement_, column))) : "";
    }

private:
    void check(int status) const
    {
        if (status != SQLITE_OK)
            throw std::runtime_error(std::string("the preset store failed: ") + sqlite3_errmsg(db_));
    }

    sqlite3* db_;
    sqlite3_stmt* statement_ = nullptr;
};

} // namespace

void PresetStore::Close::operator()(sqlite3* db) const
{
    sqlite3_close(db);
}

PresetStore::PresetStore(const std::string& file)
{
    sqlite3* db = nullptr;
    const int status = sqlite3_open_v2(file.empty() ? ":memory:" : file.c_str(), &db,
                                       SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    db_.reset(db); // a handle comes back even when the open fails, and is closed all the same
    if (status != SQLITE_OK)
        throw std::runtime_error("cannot open the preset store " + file + ": "
                                 + (db ? sqlite3_errmsg(db) : sqlite3_errstr(status)));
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

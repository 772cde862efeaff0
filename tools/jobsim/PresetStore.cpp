#include "PresetStore.h"

PresetStore::PresetStore(const std::string& file) : db_(file.empty() ? ":memory:" : file)
{
    db_.execute("CREATE TABLE IF NOT EXISTS TblPresetConfig ("
                " NodeKey TEXT NOT NULL, PresetNo INTEGER NOT NULL, PresetName TEXT NOT NULL,"
                " PRIMARY KEY (NodeKey, PresetNo))");
}

std::vector<std::pair<int, std::string>> PresetStore::load(const std::string& nodeKey)
{
    SqliteStatement query(db_, "SELECT PresetNo, PresetName FROM TblPresetConfig WHERE NodeKey = ? ORDER BY PresetNo");
    query.bind(1, nodeKey);
    std::vector<std::pair<int, std::string>> rows;
    while (query.step())
        rows.emplace_back(query.integer(0), query.text(1));
    return rows;
}

void PresetStore::save(const std::string& nodeKey, int presetNo, const std::string& presetName)
{
    SqliteStatement upsert(db_, "INSERT INTO TblPresetConfig (NodeKey, PresetNo, PresetName) VALUES (?, ?, ?)"
                                " ON CONFLICT (NodeKey, PresetNo) DO UPDATE SET PresetName = excluded.PresetName");
    upsert.bind(1, nodeKey);
    upsert.bind(2, presetNo);
    upsert.bind(3, presetName);
    upsert.step();
}

#pragma once
#include "Sqlite.h"

#include <string>
#include <utility>
#include <vector>

// The saved preset names per node key, in a SQLite file or in memory.
// A SQLite failure throws Failure with SQLite's own description.
class PresetStore {
public:
    // An empty file name keeps the presets in memory.
    explicit PresetStore(const std::string& file);

    // (PresetNo, PresetName) of one node, by number.
    std::vector<std::pair<int, std::string>> load(const std::string& nodeKey);
    void save(const std::string& nodeKey, int presetNo, const std::string& presetName);

private:
    SqliteDatabase db_;
};

#pragma once
#include <memory>
#include <string>
#include <utility>
#include <vector>

struct sqlite3;

// The saved preset names per node key, in a SQLite file or in memory. A
// SQLite failure throws std::runtime_error with SQLite's own description.
// Used under the simulator's lock, one thread at a time.
class PresetStore {
public:
    // An empty file name keeps the presets in memory.
    explicit PresetStore(const std::string& file);

    // (PresetNo, PresetName) of one node, by number.
    std::vector<std::pair<int, std::string>> load(const std::string& nodeKey);
    void save(const std::string& nodeKey, int presetNo, const std::string& presetName);

private:
    struct Close {
        void operator()(sqlite3* db) const;
    };
    std::unique_ptr<sqlite3, Close> db_;
};

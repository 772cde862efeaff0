#pragma once
#include "PtzMotion.h"

#include <mutex>
#include <optional>
#include <string>
#include <vector>

struct Preset {
    std::string token;
    std::string name;
    PtzPosition position;
};

// The saved positions of one camera, in the order they were first saved
// (the order the preset tour visits them). Safe to use from any thread.
class PresetList {
public:
    static constexpr std::size_t MaximumCount = 32;

    enum class Saved { Ok, UnknownToken, NameTaken, Full };
    // Saves `position` under `token` (a new token when empty) and `name`
    // (the token when empty); the token used is written to `usedToken`.
    Saved save(const std::string& token, const std::string& name, const PtzPosition& position,
               std::string& usedToken);
    std::optional<Preset> find(const std::string& token) const;
    bool remove(const std::string& token);
    std::vector<Preset> all() const;

private:
    mutable std::mutex mutex_;
    std::vector<Preset> presets_;
    int lastNumber_ = 0;
};

/*
 * Keeps a camera's presets in one vector behind a mutex, held by each method for its whole run,
 * and hands out copies so that no caller refers into the list after the lock is gone.
 */
#include "PresetList.h"

#include <algorithm>

PresetList::Saved PresetList::save(const std::string& token, const std::string& name, const PtzPosition& position,
                                   std::string& usedToken)
{
    const std::lock_guard lock(mutex_);
    const auto byToken = [&](const Preset& preset) { return preset.token == token; };
    auto existing = std::find_if(presets_.begin(), presets_.end(), byToken);
    // Every refusal comes before the first change, so a refused save leaves the list and usedToken
    // as they were.
    if (!token.empty() && existing == presets_.end())
        return Saved::UnknownToken;
    // The preset being overwritten may keep its own name; only another preset's use of it counts
    // as taken.
    const auto sameName = std::find_if(presets_.begin(), presets_.end(), [&](const Preset& preset) {
        return !name.empty() && preset.name == name && preset.token != token;
    });
    if (sameName != presets_.end())
        return Saved::NameTaken;
    if (existing == presets_.end()) {
        if (presets_.size() >= MaximumCount)
            return Saved::Full;
        // The number only counts up, so tokens are not reused: with preset_3 the newest, removing
        // it still makes the next one preset_4.
        const std::string fresh = "preset_" + std::to_string(++lastNumber_);
        existing = presets_.insert(presets_.end(), Preset{fresh, fresh, {}});
    }
    if (!name.empty())
        existing->name = name;
    existing->position = position;
    usedToken = existing->token;
    return Saved::Ok;
}

std::optional<Preset> PresetList::find(const std::string& token) const
{
    const std::lock_guard lock(mutex_);
    const auto found = std::find_if(presets_.begin(), presets_.end(), [&](const Preset& p) { return p.token == token; });
    return found == presets_.end() ? std::nullopt : std::optional<Preset>(*found);
}

bool PresetList::remove(const std::string& token)
{
    const std::lock_guard lock(mutex_);
    return std::erase_if(presets_, [&](const Preset& preset) { return preset.token == token; }) > 0;
}

std::vector<Preset> PresetList::all() const
{
    const std::lock_guard lock(mutex_);
    return presets_;
}

#pragma once
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

// What reached a thread under test, in order, written from any thread and
// waited for with a bound.
class EntryLog {
public:
    void add(const std::string& entry)
    {
        {
            const std::lock_guard lock(guard_);
            entries_.push_back(entry);
        }
        changed_.notify_all();
    }
    bool waitFor(std::size_t count, std::chrono::milliseconds limit = std::chrono::seconds(5))
    {
        std::unique_lock lock(guard_);
        return changed_.wait_for(lock, limit, [&] { return entries_.size() >= count; });
    }
    std::vector<std::string> entries()
    {
        const std::lock_guard lock(guard_);
        return entries_;
    }

private:
    std::mutex guard_;
    std::condition_variable changed_;
    std::vector<std::string> entries_;
};

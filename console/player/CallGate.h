#pragma once
#include <mutex>

// Lets other threads call into what the window owns until the gate is
// closed: close() waits for a call under way and refuses every later one.
// Held shared, so a thread that outlives its owner finds it closed.
class CallGate {
public:
    template <typename Call>
    void pass(Call&& call)
    {
        const std::lock_guard lock(guard_);
        if (open_)
            call();
    }
    void close()
    {
        const std::lock_guard lock(guard_);
        open_ = false;
    }

private:
    std::mutex guard_;
    bool open_ = true;
};

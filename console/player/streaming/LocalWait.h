#pragma once
#include <functional>
#include <vector>

class QEventLoop;

// Waits on the window's thread for news from another thread, in a local
// event loop that takes no user input: timers, paints and queued events go
// on, clicks and keys wait their turn.
class LocalWait {
public:
    // Serves events until `done` holds. False when the loop was ended from
    // outside first (the application is quitting) and `done` still fails.
    bool until(const std::function<bool()>& done);
    // Has every wait under way look at its condition again; called by the
    // news a wait is for, on the window's thread.
    void wake();

private:
    std::vector<QEventLoop*> loops_; // the waits under way, nested ones last
};

#include "LocalWait.h"

#include <QEventLoop>

#include <algorithm>

namespace {

// What a woken loop returns; anything else ended it from outside.
constexpr int Woken = 0x4c57;

} // namespace

bool LocalWait::until(const std::function<bool()>& done)
{
    while (!done()) {
        QEventLoop loop;
        loops_.push_back(&loop);
        const int ended = loop.exec(QEventLoop::ExcludeUserInputEvents);
        loops_.erase(std::find(loops_.begin(), loops_.end(), &loop));
        if (ended != Woken)
            return done();
    }
    return true;
}

void LocalWait::wake()
{
    for (QEventLoop* loop : loops_)
        loop->exit(Woken);
}

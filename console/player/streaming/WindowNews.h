#pragma once
#include "Worker.h"

#include <memory>

// Hands news from other threads (a worker, a stream's pipeline) to the
// window's thread, one round at a time: open() starts a round and gives what
// its threads post with; close() ends it, and nothing posted in it runs
// after, though its threads may still post. Used on the window's thread
// (the application's): the news runs there, from its event loop.
class WindowNews {
public:
    WindowNews() = default;
    ~WindowNews() { close(); }
    WindowNews(const WindowNews&) = delete;
    WindowNews& operator=(const WindowNews&) = delete;

    // Ends the round before, if any.
    Worker::ToWindow open();
    void close();

private:
    struct Round;
    std::shared_ptr<Round> round_;
};

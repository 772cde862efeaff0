#pragma once
#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

// The child's end of the pipe to the parent: each send reaches the parent's
// receiver as one message, in order, while the child goes on working.
class ParentChannel {
public:
    explicit ParentChannel(int fd) : fd_(fd) {}
    void send(std::string_view message);

private:
    int fd_;
};

// Runs work in a child process (forked, not executed anew, so it starts at
// once) and hands each message it sends to receive in this process as it
// arrives. libmdb trusts the file it reads, so a damaged file can crash it; in
// a child the crash only ends the child. The child's messages on stderr are
// kept out of the console's output and used to describe a failure.
// A damaged file can also send libmdb into an endless loop, so the child gets
// a memory ceiling (memoryHeadroom above what it inherits) and is stopped
// after timeLimit.
// Returns normally only when the work finished and the child ended cleanly;
// messages received before a failure are to be thrown away by the caller.
// Throws Failure with the work's own message when it threw one, with the way
// the child ended and its last message when it crashed or was stopped, or
// whatever receive threw (the child is then stopped).
void runIsolated(const std::function<void(ParentChannel&)>& work,
                 const std::function<void(std::string_view message)>& receive, std::chrono::milliseconds timeLimit,
                 std::size_t memoryHeadroom);

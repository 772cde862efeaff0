#pragma once
#include <chrono>
#include <cstddef>
#include <functional>
#include <string>

// Runs work in a child process and returns the bytes it produced. libmdb
// trusts the file it reads, so a damaged file can crash it; in a child the
// crash only ends the child. The child's messages on stderr are kept out of
// the console's output and used to describe a failure.
// A damaged file can also send libmdb into an endless loop, so the child gets
// a memory ceiling (memoryHeadroom above what it inherits) and is stopped
// after timeLimit.
// Throws Failure with the work's own message when it threw one, or with the
// way the child ended and its last message when it crashed or was stopped.
std::string runIsolated(const std::function<std::string()>& work, std::chrono::milliseconds timeLimit,
                        std::size_t memoryHeadroom);

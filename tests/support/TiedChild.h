#pragma once
#include <sys/types.h>

#include <string>
#include <vector>

// Starts `program` with `args` (argv[0] is the program), its standard output
// on `out` and, when `err` is not -1, its standard error on `err`. The child
// is killed when the test process ends, also by a crash or ctest's time-out:
// a stand-in left behind would hold ctest's output pipe open and keep it
// waiting for the whole time-out. Throws std::runtime_error when it cannot
// start.
pid_t startTiedChild(const std::string& program, const std::vector<std::string>& args, int out, int err = -1);

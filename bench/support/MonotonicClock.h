#pragma once
#include <ctime>

// CLOCK_MONOTONIC in milliseconds: one clock for every process of the
// machine, so a child's reading less its parent's is the time between them.
inline double monotonicMilliseconds()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) * 1000.0 + static_cast<double>(now.tv_nsec) / 1e6;
}

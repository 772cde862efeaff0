#pragma once
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <unistd.h>

// Milliseconds since this process started: CLOCK_BOOTTIME less the start
// time the kernel keeps in /proc/self/stat (field 22, in clock ticks).
inline double millisecondsSinceProcessStart()
{
    unsigned long long startTicks = 0;
    if (FILE* stat = std::fopen("/proc/self/stat", "r")) {
        char buffer[2048];
        const std::size_t read = std::fread(buffer, 1, sizeof buffer - 1, stat);
        buffer[read] = 0;
        std::fclose(stat);
        // Skip past the command name in parentheses, then to field 22.
        const char* p = std::strrchr(buffer, ')');
        for (int field = 2; p && field < 22; ++field)
            p = std::strchr(p + 1, ' ');
        if (p)
            startTicks = std::strtoull(p + 1, nullptr, 10);
    }
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    return now.tv_sec * 1000.0 + now.tv_nsec / 1e6 - startTicks * 1000.0 / sysconf(_SC_CLK_TCK);
}

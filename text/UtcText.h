#pragma once
#include <chrono>
#include <cstdio>
#include <ctime>
#include <string>

// The time in UTC as the logs and the trace write it: ISO 8601 to the
// millisecond, "2026-12-16T23:29:15.980Z".
inline std::string utcText(std::chrono::system_clock::time_point time)
{
    const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
    const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count() % 1000;
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char text[40];
    const std::size_t length = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &utc);
    std::snprintf(text + length, sizeof text - length, ".%03lldZ", static_cast<long long>(millis));
    return text;
}

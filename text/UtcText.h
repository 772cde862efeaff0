#pragma once
#include <chrono>
#include <cstdio>
#include <ctime>
#include <string>

namespace utc_detail {
// "2026-12-16T23:29:15", the date and time of day in UTC.
inline std::size_t writeDateAndTime(std::chrono::system_clock::time_point time, char* text, std::size_t size)
{
    const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    return std::strftime(text, size, "%Y-%m-%dT%H:%M:%S", &utc);
}
} // namespace utc_detail

// The time in UTC as the logs and the trace write it: ISO 8601 to the
// millisecond, "2026-12-16T23:29:15.980Z".
inline std::string utcMillisecondsText(std::chrono::system_clock::time_point time)
{
    const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count() % 1000;
    char text[40];
    const std::size_t length = utc_detail::writeDateAndTime(time, text, sizeof text);
    std::snprintf(text + length, sizeof text - length, ".%03lldZ", static_cast<long long>(millis));
    return text;
}

// The time in UTC to the whole second, as ONVIF's times are written and
// every camera reads them: "2026-12-16T23:29:15Z".
inline std::string utcSecondsText(std::chrono::system_clock::time_point time)
{
    char text[40];
    const std::size_t length = utc_detail::writeDateAndTime(time, text, sizeof text);
    std::snprintf(text + length, sizeof text - length, "Z");
    return text;
}

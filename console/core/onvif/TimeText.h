#pragma once
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

// The times cameras write: in HTTP's Date field, and in XML answers.
namespace onvif {

// The UTC time of a date and time of day; nothing when it is no real time
// (the thirtieth of February, hour 24) or lies outside 1970 to 2200, where
// no clock of a camera stands.
std::optional<std::chrono::sys_seconds> civilTime(long long year, long long month, long long day, long long hour,
                                                  long long minute, long long second);

// An HTTP date: "Sun, 06 Nov 1994 08:49:37 GMT", and the two older forms
// "Sunday, 06-Nov-94 08:49:37 GMT" and "Sun Nov  6 08:49:37 1994".
std::optional<std::chrono::sys_seconds> readHttpDate(std::string_view text);

// An XML Schema dateTime: "2026-03-01T12:00:00Z", "2026-03-01T13:00:00.250+01:00", or without a zone (taken
// as UTC, as cameras mean it).
std::optional<std::chrono::sys_time<std::chrono::milliseconds>> readXmlDateTime(std::string_view text);

// An XML Schema duration of whole or part seconds: "PT10S", "PT0.5S".
std::string xmlDuration(std::chrono::milliseconds duration);

} // namespace onvif

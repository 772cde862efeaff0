#pragma once
#include <charconv>
#include <string>

// The shortest text that reads back as the same number: "0.25", "-1", "1e-07".
inline std::string shortestText(double value)
{
    char buffer[32]; // the longest shortest form of a double is 24 characters
    return std::string(buffer, std::to_chars(buffer, buffer + sizeof buffer, value).ptr);
}

/*
 * Reads single fields out of a raw query or form body without copying: secondsOf builds on
 * queryValue, whose result points into the caller's text and lives no longer than it.
 */
#include "QueryValues.h"

#include <charconv>

std::optional<std::string_view> queryValue(std::string_view query, std::string_view name)
{
    while (!query.empty()) {
        const auto end = query.find('&');
        const std::string_view field = query.substr(0, end);
        const auto equals = field.find('=');
        if (field.substr(0, equals) == name)
            return equals == std::string_view::npos ? std::string_view() : field.substr(equals + 1);
        query = end == std::string_view::npos ? std::string_view() : query.substr(end + 1);
    }
    return std::nullopt;
}

std::optional<int> secondsOf(std::string_view query, int fallback)
{
    const auto value = queryValue(query, "seconds");
    if (!value)
        return fallback;
    int seconds = 0;
    const auto [stop, error] = std::from_chars(value->data(), value->data() + value->size(), seconds);
    // from_chars stops quietly at the first non-digit, so "5x" gives 5 with `stop` short of the
    // end; comparing the two refuses it.
    if (error != std::errc() || stop != value->data() + value->size() || seconds < 1 || seconds > 3600)
        return std::nullopt;
    return seconds;
}

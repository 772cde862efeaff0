#pragma once
#include <optional>
#include <string_view>

// The value of the field `name` in a query or form body ("a=1&seconds=5"),
// as written (no decoding); nothing when no field has that name. Names are
// matched whole: "myseconds=5" is no "seconds".
std::optional<std::string_view> queryValue(std::string_view query, std::string_view name);

// The field "seconds", a whole number from 1 to 3600; `fallback` when there
// is none; nothing when it is something else.
std::optional<int> secondsOf(std::string_view query, int fallback);

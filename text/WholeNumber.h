#pragma once
#include <charconv>
#include <stdexcept>
#include <string>

// A command-line option's value as a whole number from `lowest` to
// `highest`; anything else is std::invalid_argument naming the option.
inline int wholeNumber(const std::string& option, const std::string& text, int lowest, int highest)
{
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < lowest || value > highest)
        throw std::invalid_argument(option + " needs a whole number from " + std::to_string(lowest) + " to "
                                    + std::to_string(highest) + ", not \"" + text + "\"");
    return value;
}

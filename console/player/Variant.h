#pragma once
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

// A 16-bit integer handed to the player by reference: the player may write it.
struct Int16Ref {
    std::int16_t* target = nullptr;
    bool operator==(const Int16Ref&) const = default;
};

// The automation values that cross into the player. Text is UTF-8.
// std::monostate is the empty result of a put or of a method without one.
using Variant = std::variant<std::monostate, bool, std::int16_t, std::int32_t, float, std::string, Int16Ref>;
using VariantList = std::vector<Variant>;

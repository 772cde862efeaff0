#pragma once
#include "PlayerControl.h"

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

// The automation type an argument of the player carries, valued as the index
// of its alternative in Variant.
enum class ArgType : std::size_t { Bool = 1, Int16, Int32, Float, Text, Int16Ref };

// One operation of the player: its name, how it is invoked and what it takes.
struct PlayerOperation {
    DispId id;
    std::string_view name;
    InvokeKind kind;
    std::span<const ArgType> args;
    std::optional<std::size_t> secretArg; // index of an argument never to be shown
};

// The operation `id` names, checked against how it was invoked. Throws Failure
// with an automation-style description for an unknown id, a wrong kind, a
// wrong argument count or a wrong argument type.
const PlayerOperation& checkedOperation(DispId id, InvokeKind kind, const VariantList& args);

// The operation of that id; nullptr for an id the player does not have.
const PlayerOperation* operationOf(DispId id);

// A call as a person reads it: "Pan(3)", "Playing = true", "CurrentCamera?";
// a secret argument as ***.
std::string describeCall(const PlayerOperation& op, const VariantList& args);
// What the call does, as a tester reads it: "Decoding on", "Pan left (-3)",
// "Add camera 127.0.0.1:8080"; the call itself is describeCall's.
std::string describeAction(const PlayerOperation& op, const VariantList& args);
// A value as a person reads it: true, 3, "text", &1 for a reference.
std::string describeValue(const Variant& value);

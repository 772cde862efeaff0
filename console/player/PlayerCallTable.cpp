/*
 * Holds the table of the player's operations and everything derived from it. checkedOperation()
 * finds an entry by dispatch id and compares a call with it; describeCall() and describeAction()
 * then put the same entry and arguments into words. Both rely on arguments that have passed the
 * check, as they read them without checking count or type again. Argument types are compared as
 * Variant indexes, so ArgType, Variant and typeNames must keep one order.
 */
#include "PlayerCallTable.h"

#include "AddCameraArgs.h"
#include "Failure.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <string>
#include <type_traits>
#include <variant>

namespace {

using enum ArgType;

// The table's entries hold spans over these arrays, not copies, so the arrays have to live as long
// as the table does.
constexpr std::array<ArgType, 0> noArgs{};
constexpr std::array boolArg{Bool};
constexpr std::array int16Arg{Int16};
// AddCamera in call order; argument 13 is written back, 22 is the password.
constexpr std::array addCameraArgs{Int16, Int16, Text,  Int16, Int16, Int16, Text,  Int32,
                                   Text,  Int32, Int16, Int16, Int16Ref, Int16, Int16, Int16,
                                   Int16, Int16, Text,  Text,  Text,  Text};
// Counted from 0, so this is the 22nd argument; it has to move along if arguments are inserted
// before it.
constexpr std::size_t addCameraPassword = 21;

constexpr InvokeKind Put = InvokeKind::Put;
constexpr InvokeKind Get = InvokeKind::Get;
constexpr InvokeKind Call = InvokeKind::Call;

// The size is written out: an entry too many does not compile, but one too few leaves an empty
// entry with id 0 that operationOf(0) would find. An entry's last field is the index of its secret
// argument, empty where it has none.
const std::array<PlayerOperation, 23> operations{{
    {dispid::Playing, "Playing", Put, boolArg, {}},
    {dispid::Compression, "Compression", Put, int16Arg, {}},
    {dispid::CurrentCamera, "CurrentCamera", Get, noArgs, {}},
    {dispid::AudioEnabled, "AudioEnabled", Put, boolArg, {}},
    {dispid::Property24, "Property24", Put, boolArg, {}},
    {dispid::Brightness, "Brightness", Put, int16Arg, {}},
    {dispid::Contrast, "Contrast", Put, int16Arg, {}},
    {dispid::Saturation, "Saturation", Put, int16Arg, {}},
    {dispid::Hue, "Hue", Put, int16Arg, {}},
    {dispid::Property33, "Property33", Put, boolArg, {}},
    {dispid::Decoding, "Decoding", Put, boolArg, {}},
    {dispid::AddCamera, "AddCamera", Call, addCameraArgs, addCameraPassword},
    {dispid::RemoveCameras, "RemoveCameras", Call, noArgs, {}},
    {dispid::Pan, "Pan", Call, int16Arg, {}},
    {dispid::Tilt, "Tilt", Call, int16Arg, {}},
    {dispid::Zoom, "Zoom", Call, int16Arg, {}},
    {dispid::Cruise, "Cruise", Call, int16Arg, {}},
    {dispid::StopMotion, "StopMotion", Call, noArgs, {}},
    {dispid::Home, "Home", Call, int16Arg, {}},
    {dispid::SetSpeed, "SetSpeed", Call, int16Arg, {}},
    {dispid::Patrol, "Patrol", Call, int16Arg, {}},
    {dispid::Talk, "Talk", Call, boolArg, {}},
    {dispid::RefreshLocale, "RefreshLocale", Call, noArgs, {}},
}};

// These pin two positions, 2 and 6, so that inserting or swapping alternatives of Variant before
// them is likely to stop the build rather than shift the type checks.
static_assert(std::is_same_v<std::variant_alternative_t<std::size_t(Int16), Variant>, std::int16_t>);
// The leading :: is needed because using enum above makes the plain name Int16Ref mean the
// enumerator here, not the struct.
static_assert(std::is_same_v<std::variant_alternative_t<std::size_t(Int16Ref), Variant>, ::Int16Ref>);

// Automation names of the Variant alternatives, in their order.
constexpr std::array<const char*, 7> typeNames{
    "VT_EMPTY (nothing)",        "VT_BOOL (true/false)", "VT_I2 (16-bit integer)",
    "VT_I4 (32-bit integer)",    "VT_R4 (single float)", "VT_BSTR (text)",
    "VT_I2 by reference (VT_BYREF|VT_I2)"};

const char* kindName(InvokeKind kind)
{
    switch (kind) {
    case InvokeKind::Put: return "a property to write";
    case InvokeKind::Get: return "a property to read";
    case InvokeKind::Call: return "a method";
    }
    // Reached only by a value outside the enumeration.
    return "";
}

std::string named(const PlayerOperation& op)
{
    return std::string(op.name) + " (dispatch id " + std::to_string(op.id) + ")";
}

} // namespace

// The pointer leads into the constant table, so it stays valid and the caller does not own it.
const PlayerOperation* operationOf(DispId id)
{
    const auto found = std::find_if(operations.begin(), operations.end(),
                                    [id](const PlayerOperation& op) { return op.id == id; });
    return found == operations.end() ? nullptr : &*found;
}

// The checks run from coarse to fine, and the first mismatch is the one reported. The reference
// returned is to the table's own entry.
const PlayerOperation& checkedOperation(DispId id, InvokeKind kind, const VariantList& args)
{
    const PlayerOperation* found = operationOf(id);
    if (!found)
        throw Failure("Member not found: the player has no dispatch id " + std::to_string(id));
    const PlayerOperation& op = *found;
    // Each id has exactly one kind: reading Playing fails with "Playing (dispatch id 3) is a
    // property to write, not a property to read".
    if (op.kind != kind)
        throw Failure("Member not found: " + named(op) + " is " + kindName(op.kind) + ", not "
                      + kindName(kind));
    // Equal sizes are also what allows the loop below to index op.args with the positions of args.
    if (args.size() != op.args.size())
        throw Failure("Invalid number of parameters: " + named(op) + " takes "
                      + std::to_string(op.args.size()) + ", got " + std::to_string(args.size()));
    for (std::size_t i = 0; i < args.size(); ++i) {
        const auto expected = static_cast<std::size_t>(op.args[i]);
        // Nothing is converted: a 32-bit 3 passed to Pan is refused as VT_I4 where VT_I2 is due,
        // although the value would fit. The message counts arguments from 1.
        if (args[i].index() != expected)
            throw Failure(std::string(failure_text::TypeMismatch) + ": argument "
                          + std::to_string(i + 1) + " of " + named(op) + " must be "
                          + typeNames[expected] + ", got " + typeNames[args[i].index()]);
    }
    return op;
}

std::string describeValue(const Variant& value)
{
    // The branches are chosen at compile time for each alternative, so each has to compile only
    // for its own type; what reaches the last one is an integer.
    return std::visit(
        [](const auto& v) -> std::string {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::monostate>)
                return "empty";
            else if constexpr (std::is_same_v<T, bool>)
                return v ? "true" : "false";
            else if constexpr (std::is_same_v<T, std::string>) {
                // Quotes inside the text are not escaped; the result is for reading, not for
                // parsing back.
                std::string text = "\"";
                text.append(v).append("\"");
                return text;
            }
            else if constexpr (std::is_same_v<T, ::Int16Ref>)
                return "&" + (v.target ? std::to_string(*v.target) : std::string("null"));
            else if constexpr (std::is_same_v<T, float>) {
                char text[32];
                // to_chars writes the shortest digits that read back as the same float, so 0.1f
                // gives "0.1" where std::to_string would give "0.100000". It adds no terminator,
                // so the string is built from the start and the end pointer.
                return {text, std::to_chars(text, text + sizeof text, v).ptr};
            } else
                return std::to_string(v);
        },
        value);
}

std::string describeCall(const PlayerOperation& op, const VariantList& args)
{
    std::string line(op.name);
    switch (op.kind) {
    case InvokeKind::Get:
        line += "?";
        break;
    case InvokeKind::Put:
        // A Put needs its one argument here; front() on an empty list is undefined.
        line += " = " + describeValue(args.front());
        break;
    case InvokeKind::Call:
        line += "(";
        for (std::size_t i = 0; i < args.size(); ++i) {
            if (i > 0)
                line += ", ";
            // An empty secretArg equals no index, so operations without a secret show all their
            // arguments. The secret value is not even turned into text.
            line += op.secretArg == i ? std::string("***") : describeValue(args[i]);
        }
        line += ")";
        break;
    }
    return line;
}

namespace {

// "on" or "off" for a flag; "+3", "-3" for a step.
std::string onOff(const Variant& value) { return std::get<bool>(value) ? "on" : "off"; }

std::string signedNumber(const Variant& value)
{
    const std::int16_t number = std::get<std::int16_t>(value);
    // Only the plus has to be added, since to_string writes the minus itself; zero stays "0".
    return (number > 0 ? "+" : "") + std::to_string(number);
}

// The first word for a positive step, the second for a negative one.
std::string way(const Variant& value, const char* positive, const char* negative)
{
    // Zero takes the first word, so Pan with 0 reads "right (0)".
    return std::string(std::get<std::int16_t>(value) < 0 ? negative : positive) + " (" + signedNumber(value) + ")";
}

} // namespace

// The arguments must fit the operation: std::get throws std::bad_variant_access on another type.
std::string describeAction(const PlayerOperation& op, const VariantList& args)
{
    // A function rather than a reference, because operations such as Home's neighbour StopMotion
    // have an empty list, on which front() must not be called.
    const auto first = [&args]() -> const Variant& { return args.front(); };
    switch (op.id) {
    case dispid::Playing: return std::get<bool>(first()) ? "Play" : "Pause";
    case dispid::Compression: return "Compression level " + describeValue(first());
    case dispid::CurrentCamera: return "Which camera is current?";
    case dispid::AudioEnabled: return "Audio " + onOff(first());
    case dispid::Property24: return "Option 24 " + onOff(first());
    case dispid::Brightness: return "Brightness " + describeValue(first());
    case dispid::Contrast: return "Contrast " + describeValue(first());
    case dispid::Saturation: return "Saturation " + describeValue(first());
    case dispid::Hue: return "Hue " + describeValue(first());
    case dispid::Property33: return "Option 33 " + onOff(first());
    case dispid::Decoding: return "Decoding " + onOff(first());
    case dispid::AddCamera: {
        // Only address and port go into the line; account data in the other arguments stays out of
        // it.
        const AddCameraArgs camera = AddCameraArgs::unpack(args);
        return "Add camera " + camera.networkIP + ":" + std::to_string(camera.networkPort);
    }
    case dispid::RemoveCameras: return "Remove cameras";
    case dispid::Pan: return "Pan " + way(first(), "right", "left");
    case dispid::Tilt: return "Tilt " + way(first(), "up", "down");
    case dispid::Zoom: return "Zoom " + way(first(), "in", "out");
    case dispid::Cruise: return "Cruise";
    case dispid::StopMotion: return "Stop moving";
    case dispid::Home: return "Go home";
    case dispid::SetSpeed: return "Speed " + describeValue(first());
    case dispid::Patrol: return "Patrol";
    case dispid::Talk: return "Talk " + onOff(first());
    case dispid::RefreshLocale: return "Refresh locale";
    // Catches an operation that is in the table but has no wording here yet.
    default: return describeCall(op, args);
    }
}

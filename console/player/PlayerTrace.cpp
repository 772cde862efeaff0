#include "PlayerTrace.h"

#include <charconv>
#include <type_traits>
#include <variant>

namespace {

std::string shown(const Variant& value)
{
    return std::visit(
        [](const auto& v) -> std::string {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::monostate>)
                return "empty";
            else if constexpr (std::is_same_v<T, bool>)
                return v ? "true" : "false";
            else if constexpr (std::is_same_v<T, std::string>)
                return '"' + v + '"';
            else if constexpr (std::is_same_v<T, Int16Ref>)
                return "&" + (v.target ? std::to_string(*v.target) : std::string("null"));
            else if constexpr (std::is_same_v<T, float>) {
                char text[32];
                return {text, std::to_chars(text, text + sizeof text, v).ptr};
            } else
                return std::to_string(v);
        },
        value);
}

} // namespace

void PlayerTrace::record(const PlayerOperation& op, const VariantList& args)
{
    std::string line(op.name);
    switch (op.kind) {
    case InvokeKind::Get:
        line += "?";
        break;
    case InvokeKind::Put:
        line += " = " + shown(args.front());
        break;
    case InvokeKind::Call:
        line += "(";
        for (std::size_t i = 0; i < args.size(); ++i) {
            if (i > 0)
                line += ", ";
            line += op.secretArg == i ? std::string("***") : shown(args[i]);
        }
        line += ")";
        break;
    }
    push(line);
}

void PlayerTrace::note(const std::string& event) { push("-> " + event); }

void PlayerTrace::push(const std::string& line)
{
    lines_.push_back(std::to_string(++count_) + "  " + line);
    while (lines_.size() > capacity_)
        lines_.pop_front();
}

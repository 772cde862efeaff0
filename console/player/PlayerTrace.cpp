#include "PlayerTrace.h"

#include <sstream>
#include <type_traits>
#include <variant>

namespace {

std::string shown(const Variant& value)
{
    std::ostringstream out;
    std::visit(
        [&out](const auto& v) {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::monostate>)
                out << "empty";
            else if constexpr (std::is_same_v<T, bool>)
                out << (v ? "true" : "false");
            else if constexpr (std::is_same_v<T, std::string>)
                out << '"' << v << '"';
            else if constexpr (std::is_same_v<T, Int16Ref>)
                out << "&" << (v.target ? std::to_string(*v.target) : std::string("null"));
            else
                out << v;
        },
        value);
    return out.str();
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

#include "TracingPlayer.h"

#include "PlayerCallTable.h"
#include "Trace.h"

#include <chrono>
#include <exception>

Variant TracingPlayer::invoke(DispId id, InvokeKind kind, VariantList& args)
{
    TraceEntry entry;
    entry.kind = TraceEntry::Kind::Player;
    entry.time = std::chrono::system_clock::now();
    const PlayerOperation* op = operationOf(id);
    entry.what = op && op->kind == kind && op->args.size() == args.size() ? describeCall(*op, args)
                                                                            : "dispatch id " + std::to_string(id);
    const auto started = std::chrono::steady_clock::now();
    const auto record = [&](std::string outcome) {
        entry.duration =
            std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started);
        entry.outcome = std::move(outcome);
        trace_.add(std::move(entry));
    };
    try {
        Variant result = player_.invoke(id, kind, args);
        record(kind == InvokeKind::Get ? describeValue(result) : "ok");
        return result;
    } catch (const std::exception& failure) {
        record(maskPasswords(failure.what()));
        throw;
    }
}

void TracingPlayer::setMessageSink(MessageSink sink)
{
    player_.setMessageSink([this, sink = std::move(sink)](const std::string& code, const std::string& text) {
        TraceEntry entry;
        entry.kind = TraceEntry::Kind::Player;
        entry.time = std::chrono::system_clock::now();
        entry.what = "PlayerMessage";
        entry.outcome = code;
        entry.detail = text;
        trace_.add(std::move(entry));
        if (sink)
            sink(code, text);
    });
}

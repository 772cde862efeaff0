/*
 * Wraps another player so that its calls and messages show in the trace. A call opens its row
 * before the inner player runs and closes that row afterwards with the outcome and the time taken;
 * a message is added as one finished entry.
 */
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
    // A listed id that comes with another kind or argument count is traced by its number alone, so
    // the describing functions get only calls that fit the table.
    const bool known = op && op->kind == kind && op->args.size() == args.size();
    // Indexed by the enumerator's value: the order must match InvokeKind's.
    const char* const kinds[] = {"put", "get", "call"};
    // The row says what the call does; the detail, the call as made.
    entry.what = known ? describeAction(*op, args) : "dispatch id " + std::to_string(id);
    entry.detail = (known ? describeCall(*op, args) + "\n" : std::string()) + "dispatch id " + std::to_string(id) + ", "
                   + kinds[static_cast<int>(kind)];
    // A call may serve the window's events while it runs (an add waits on
    // its camera): the row is there from its start.
    const std::uint64_t row = trace_.begin(entry);
    const auto started = std::chrono::steady_clock::now();
    const auto record = [&](std::string outcome) {
        entry.duration =
            std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started);
        entry.outcome = std::move(outcome);
        trace_.end(row, std::move(entry));
    };
    try {
        Variant result = player_.invoke(id, kind, args);
        record(kind == InvokeKind::Get ? describeValue(result) : "ok");
        return result;
    } catch (const std::exception& failure) {
        // Only the trace gets the masked text; the caller catches the exception unchanged.
        record(maskPasswords(failure.what()));
        throw;
    }
}

void TracingPlayer::setMessageSink(MessageSink sink)
{
    // Installed even for an empty sink, so messages are traced with nobody listening. The lambda
    // holds this, which must live as long as the inner player may call it.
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

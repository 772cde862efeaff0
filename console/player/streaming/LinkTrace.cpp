/*
 * Turns a camera's ONVIF exchanges, stream changes and events into trace entries, one kind for
 * each of the three sources. An entry is built in full and then moved into the trace; without a
 * trace the methods return before building anything. Request and answer texts, stream addresses
 * and the values of further event fields pass through maskPasswords() first, so the trace gets
 * them already masked.
 */
#include "LinkTrace.h"

#include "Trace.h"

std::function<void(const OnvifExchange&)> LinkTrace::exchangeObserver() const
{
    if (!trace_)
        return {};
    // Captures the trace pointer and not this object, so the function may outlive the LinkTrace
    // but not the Trace.
    return [trace = trace_](const OnvifExchange& exchange) {
        TraceEntry entry;
        entry.kind = TraceEntry::Kind::Camera;
        // The exchange is over when it is told, so its start is counted back: one of 200 ms told
        // at 12:00:01.0 is dated 12:00:00.8.
        entry.time = std::chrono::system_clock::now() - exchange.duration;
        entry.duration = exchange.duration;
        entry.what = exchange.operation;
        entry.outcome = exchange.outcome;
        entry.fields = {{"camera", exchange.host + ":" + std::to_string(exchange.port)},
                        {"requestBytes", std::to_string(exchange.requestBytes)},
                        {"answerBytes", std::to_string(exchange.answerBytes)}};
        entry.detail = maskPasswords(exchange.request + "\n\n" + exchange.answer);
        trace->add(std::move(entry));
    };
}

void LinkTrace::streamChanged(const std::string& what, const std::string& outcome, const std::string& camera,
                              const std::string& address) const
{
    if (!trace_)
        return;
    TraceEntry entry;
    entry.kind = TraceEntry::Kind::Stream;
    entry.time = std::chrono::system_clock::now();
    entry.what = what;
    entry.outcome = maskPasswords(outcome);
    entry.fields = {{"camera", camera}, {"address", maskPasswords(address)}};
    trace_->add(std::move(entry));
}

void LinkTrace::event(const std::string& what, const std::string& outcome, const std::string& camera,
                      std::vector<std::pair<std::string, std::string>> fields, const std::string& detail) const
{
    if (!trace_)
        return;
    TraceEntry entry;
    entry.kind = TraceEntry::Kind::Event;
    entry.time = std::chrono::system_clock::now();
    entry.what = what;
    entry.outcome = maskPasswords(outcome);
    entry.fields = {{"camera", camera}};
    // The list is this call's own copy, so the names can be moved out; the fields keep their order
    // behind "camera".
    for (auto& field : fields)
        entry.fields.push_back({std::move(field.first), maskPasswords(field.second)});
    entry.detail = maskPasswords(detail);
    trace_->add(std::move(entry));
}

#include "Trace.h"

#include "JsonText.h"
#include "UtcText.h"
#include "Utf8.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

std::size_t sizeOf(const TraceEntry& entry)
{
    std::size_t size = entry.what.size() + entry.outcome.size() + entry.detail.size();
    for (const auto& [name, value] : entry.fields)
        size += name.size() + value.size();
    return size;
}

} // namespace

const char* kindName(TraceEntry::Kind kind)
{
    switch (kind) {
    case TraceEntry::Kind::Job: return "job";
    case TraceEntry::Kind::Player: return "player";
    case TraceEntry::Kind::Camera: return "camera";
    case TraceEntry::Kind::Stream: return "stream";
    case TraceEntry::Kind::Event: return "event";
    }
    return "";
}

std::string TraceEntry::toJson() const
{
    std::string json = "{";
    const auto add = [&json](const std::string& name, const std::string& valueJson) {
        if (json.size() > 1)
            json += ',';
        json += json::quoted(name);
        json += ':';
        json += valueJson;
    };
    add("time", json::quoted(utcMillisecondsText(time)));
    add("kind", json::quoted(kindName(kind)));
    add("what", json::quoted(what));
    add("microseconds", std::to_string(duration.count()));
    add("outcome", json::quoted(outcome));
    for (const auto& [name, value] : fields)
        add(name, json::quoted(value));
    add("detail", json::quoted(detail));
    json += '}';
    return json;
}

Trace::Trace(std::size_t maxEntries, std::size_t maxBytes, std::size_t maxDetail)
    : maxEntries_(maxEntries), maxBytes_(maxBytes), maxDetail_(maxDetail)
{
}

Trace::~Trace()
{
    if (file_)
        std::fclose(file_);
}

void Trace::writeTo(const std::string& file, std::function<void(const std::string&)> failed)
{
    std::string failure;
    {
        const std::lock_guard lock(guard_);
        if (file_)
            std::fclose(file_);
        fileName_ = file;
        fileFailed_ = failed;
        file_ = std::fopen(file.c_str(), "a");
        if (!file_)
            failure = "Cannot open the trace file " + file + ": " + std::strerror(errno);
    }
    // Told outside the lock: the one told may add an entry of its own.
    if (!failure.empty())
        failed(failure);
}

void Trace::setListener(std::function<void()> added)
{
    const std::lock_guard lock(listenerGuard_);
    listener_ = std::move(added);
}

void Trace::add(TraceEntry entry)
{
    std::string failure;
    std::function<void(const std::string&)> failed;
    {
        const std::lock_guard lock(guard_);
        entry.ended = true;
        entry.serial = ++serials_;
        failure = writeLine(entry);
        if (!failure.empty())
            failed = fileFailed_;
        keep(std::move(entry));
        ++added_;
    }
    told(failure, failed);
}

std::uint64_t Trace::begin(TraceEntry entry)
{
    std::uint64_t serial = 0;
    {
        const std::lock_guard lock(guard_);
        entry.ended = false;
        serial = entry.serial = ++serials_;
        keep(std::move(entry));
        ++added_;
    }
    told({}, {});
    return serial;
}

void Trace::end(std::uint64_t serial, TraceEntry finished)
{
    std::string failure;
    std::function<void(const std::string&)> failed;
    {
        const std::lock_guard lock(guard_);
        finished.ended = true;
        finished.serial = serial;
        failure = writeLine(finished);
        if (!failure.empty())
            failed = fileFailed_;
        // Dropped meanwhile: the file has it, the window no longer.
        const auto kept = std::find_if(entries_.rbegin(), entries_.rend(),
                                       [serial](const auto& entry) { return entry->serial == serial; });
        if (kept != entries_.rend()) {
            cut(finished);
            bytes_ += sizeOf(finished);
            bytes_ -= sizeOf(**kept);
            *kept = std::make_shared<const TraceEntry>(std::move(finished));
            dropOverBounds();
        }
    }
    told(failure, failed);
}

void Trace::cut(TraceEntry& entry) const
{
    // The window keeps a readable part of a huge request or reply.
    if (entry.detail.size() > maxDetail_) {
        const std::size_t whole = entry.detail.size();
        entry.detail.resize(utf8::characterStart(entry.detail, maxDetail_));
        entry.detail += "\n[cut: " + std::to_string(whole) + " bytes in all; the trace file keeps them whole]";
    }
}

void Trace::keep(TraceEntry entry)
{
    cut(entry);
    bytes_ += sizeOf(entry);
    // In the order the calls began: an entry told at its end goes before the
    // ones that began after it (a few at most, from the back).
    auto at = entries_.end();
    while (at != entries_.begin() && (*std::prev(at))->time > entry.time)
        --at;
    entries_.insert(at, std::make_shared<const TraceEntry>(std::move(entry)));
    dropOverBounds();
}

void Trace::dropOverBounds()
{
    while (entries_.size() > maxEntries_ || (bytes_ > maxBytes_ && entries_.size() > 1)) {
        bytes_ -= sizeOf(*entries_.front());
        entries_.pop_front();
    }
}

void Trace::told(const std::string& failure, const std::function<void(const std::string&)>& failed)
{
    // Outside the lock: the one told may add an entry of its own, which the
    // file, given up by then, no longer takes.
    if (failed)
        failed(failure);
    // Told under a lock of its own: once setListener has returned, the
    // listener it replaced is not running anywhere.
    const std::lock_guard lock(listenerGuard_);
    if (listener_)
        listener_();
}

std::string Trace::writeLine(const TraceEntry& entry)
{
    if (!file_)
        return {};
    const std::string line = entry.toJson() + "\n";
    // Flushed per entry, not synced: a crash of the console loses nothing
    // written before it.
    if (std::fwrite(line.data(), 1, line.size(), file_) != line.size() || std::fflush(file_) != 0) {
        const std::string reason = std::strerror(errno);
        std::fclose(file_);
        file_ = nullptr;
        return "Cannot write the trace file " + fileName_ + ": " + reason;
    }
    return {};
}

std::vector<std::shared_ptr<const TraceEntry>> Trace::entries() const
{
    const std::lock_guard lock(guard_);
    return {entries_.begin(), entries_.end()};
}

std::vector<std::shared_ptr<const TraceEntry>> Trace::entriesSince(std::uint64_t count) const
{
    const std::lock_guard lock(guard_);
    const std::uint64_t since = added_ - std::min(count, added_);
    const auto kept = static_cast<std::ptrdiff_t>(std::min<std::uint64_t>(since, entries_.size()));
    return {entries_.end() - kept, entries_.end()};
}

std::uint64_t Trace::added() const
{
    const std::lock_guard lock(guard_);
    return added_;
}

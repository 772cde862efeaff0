#include "Trace.h"

#include "JsonText.h"
#include "UtcText.h"
#include "Utf8.h"

#include <cctype>
#include <cerrno>
#include <cstring>

namespace {

bool isNameChar(char c)
{
    const auto u = static_cast<unsigned char>(c);
    return std::isalnum(u) || c == '_' || c == '-' || c == '.' || c == ':' || u >= 0x80;
}

// Where the opening tag that ends at `nameEnd` starts its name, when the text
// before it is "<Name" or "&lt;Name"; npos otherwise (a closing tag, or no tag).
std::size_t openingTagName(std::string_view text, std::size_t nameEnd)
{
    std::size_t start = nameEnd;
    while (start > 0 && isNameChar(text[start - 1]))
        --start;
    if (start == nameEnd)
        return std::string_view::npos;
    if (start >= 1 && text[start - 1] == '<')
        return start;
    if (start >= 4 && text.substr(start - 4, 4) == "&lt;")
        return start;
    return std::string_view::npos;
}

void maskElementValues(std::string& text)
{
    static constexpr std::string_view Suffix = "Password";
    for (std::size_t at = text.find(Suffix); at != std::string::npos; at = text.find(Suffix, at + 1)) {
        const std::size_t nameEnd = at + Suffix.size();
        const std::string_view rest = std::string_view(text).substr(nameEnd);
        const std::size_t close = rest.starts_with(">") ? 1 : rest.starts_with("&gt;") ? 4 : 0;
        if (close == 0 || openingTagName(text, nameEnd) == std::string_view::npos)
            continue;
        const std::size_t valueStart = nameEnd + close;
        const std::size_t valueEnd = std::min(text.find('<', valueStart), text.find("&lt;", valueStart));
        if (valueEnd == std::string::npos || valueEnd == valueStart)
            continue;
        text.replace(valueStart, valueEnd - valueStart, "***");
    }
}

void maskAddressPasswords(std::string& text)
{
    static constexpr std::string_view Scheme = "rtsp://";
    for (std::size_t at = text.find(Scheme); at != std::string::npos; at = text.find(Scheme, at + 1)) {
        const std::size_t start = at + Scheme.size();
        const std::size_t end = text.find_first_of("/ \t\r\n\"'<&", start);
        const std::size_t userEnd = text.find('@', start);
        if (userEnd == std::string::npos || userEnd > end)
            continue;
        const std::size_t colon = text.find(':', start);
        if (colon != std::string::npos && colon < userEnd)
            text.replace(colon + 1, userEnd - colon - 1, "***");
    }
}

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
    }
    return "";
}

std::string maskPasswords(std::string text)
{
    maskElementValues(text);
    maskAddressPasswords(text);
    return text;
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
        failure = writeLine(entry);
        if (!failure.empty())
            failed = fileFailed_;
        // The window keeps a readable part of a huge request or reply.
        if (entry.detail.size() > maxDetail_) {
            const std::size_t whole = entry.detail.size();
            entry.detail.resize(utf8::characterStart(entry.detail, maxDetail_));
            entry.detail += "\n[cut: " + std::to_string(whole) + " bytes in all; the trace file keeps them whole]";
        }
        bytes_ += sizeOf(entry);
        entries_.push_back(std::make_shared<const TraceEntry>(std::move(entry)));
        ++added_;
        while (entries_.size() > maxEntries_ || (bytes_ > maxBytes_ && entries_.size() > 1)) {
            bytes_ -= sizeOf(*entries_.front());
            entries_.pop_front();
        }
    }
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

std::uint64_t Trace::added() const
{
    const std::lock_guard lock(guard_);
    return added_;
}

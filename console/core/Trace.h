#pragma once
#include "PasswordMask.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

// One thing the console did with the world outside: a job request and its
// reply, a call into the player, a call to a camera's ONVIF service, a change
// of a camera stream, a camera's event and what the console made of it (an
// alarm line sent). Its texts never hold a password: whoever adds an entry
// masks them first (maskPasswords).
struct TraceEntry {
    enum class Kind { Job, Player, Camera, Stream, Event };

    std::chrono::system_clock::time_point time;
    std::chrono::microseconds duration{0};
    Kind kind = Kind::Job;
    std::string what;    // "ExecParameter SetDOon", "Pan(3)", "GetProfiles"
    std::string outcome; // "ok", the reply's type, or the failure
    std::vector<std::pair<std::string, std::string>> fields; // sizes, host and port, ...
    std::string detail;  // the whole request and reply, or the call's arguments
    bool ended = true;   // false while the call is under way (Trace::begin)
    std::uint64_t serial = 0; // the trace's own number of the entry, given as it comes

    // One JSON object, on one line.
    std::string toJson() const;
};

const char* kindName(TraceEntry::Kind kind);

// The trace of what the console sent and received. Keeps the last
// `maxEntries` entries and at most `maxBytes` of their text, an entry's
// detail over `maxDetail` cut with a note of its size; when a file is set,
// every entry is also appended to it whole, one JSON line each, as it
// happens. Entries come from any thread.
class Trace {
public:
    static constexpr std::size_t DefaultEntries = 10000;
    static constexpr std::size_t DefaultBytes = std::size_t{64} << 20;
    static constexpr std::size_t DefaultDetail = std::size_t{1} << 20;

    explicit Trace(std::size_t maxEntries = DefaultEntries, std::size_t maxBytes = DefaultBytes,
                   std::size_t maxDetail = DefaultDetail);
    ~Trace();
    Trace(const Trace&) = delete;
    Trace& operator=(const Trace&) = delete;

    // Appends every later entry to the file, instead of any file set before;
    // `failed` is told once, when the file cannot be opened or written, and
    // the file is then given up. It is told outside the trace's lock, on the
    // thread that opened or wrote, and may add entries itself.
    void writeTo(const std::string& file, std::function<void(const std::string& reason)> failed);
    // Told after each entry added, on the adding thread; an empty function
    // stops telling.
    void setListener(std::function<void()> added);

    // A finished entry, among the kept ones in the order of its time (when
    // it began), written to the file.
    void add(TraceEntry entry);
    // A call under way: kept at once, in the order of its time; `end` fills
    // in its end in place and writes it to the file. Returns its serial.
    std::uint64_t begin(TraceEntry entry);
    void end(std::uint64_t serial, TraceEntry finished);

    // The entries kept, in the order they began; shared, never changed once
    // added (an ended call is a new entry of the same serial).
    std::vector<std::shared_ptr<const TraceEntry>> entries() const;
    // The entries added since added() told `count`, those still kept, in the
    // order they began: what one action added, without copying the rest.
    std::vector<std::shared_ptr<const TraceEntry>> entriesSince(std::uint64_t count) const;
    std::uint64_t added() const;

private:
    // Appends the entry to the file, if any; why it failed, or nothing.
    std::string writeLine(const TraceEntry& entry);
    // Keeps the entry (its detail cut to the bound) in the order of its time,
    // dropping the oldest over the bounds.
    void keep(TraceEntry entry);
    void cut(TraceEntry& entry) const;
    void dropOverBounds();
    // Tells of a file failure and of the change, outside the trace's lock.
    void told(const std::string& failure, const std::function<void(const std::string&)>& failed);

    const std::size_t maxEntries_;
    const std::size_t maxBytes_;
    const std::size_t maxDetail_;
    mutable std::mutex guard_;
    std::deque<std::shared_ptr<const TraceEntry>> entries_;
    std::size_t bytes_ = 0;
    std::uint64_t added_ = 0;
    std::uint64_t serials_ = 0;
    std::FILE* file_ = nullptr;
    std::string fileName_;
    std::function<void(const std::string&)> fileFailed_;
    std::mutex listenerGuard_;
    std::function<void()> listener_;
};

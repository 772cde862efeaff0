#pragma once
#include "Worker.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class HttpCancel;

// The alarm line of a motion, as pindrel sends it to the product's alarm
// listener: "CH:<location>#AD:1", the location (UTF-8) put in as it is.
std::string alarmLine(const std::string& location);
// The same as it goes on the wire: in the locale's encoding.
std::string alarmLineBytes(const std::string& location);

// Where alarm lines go: "HOST:PORT", an IPv6 address in brackets
// ("[::1]:8001").
struct AlarmTarget {
    std::string host;
    std::string port;

    // Throws Failure naming the setting when the text is no HOST:PORT.
    static AlarmTarget parse(const std::string& text);
};

// One TCP connection to the target, the bytes sent, the connection closed.
// A failure (no such host, refused, no connection within the time-out, the
// peer gone) throws Failure naming the target and the cause. Once `cancel`
// (when given) is cancelled, a connection under way is given up.
void sendAlarmLine(const AlarmTarget& target, const std::string& bytes, std::chrono::milliseconds timeout,
                   HttpCancel* cancel);

// Sends alarm lines to MotionAlarmTo in their turn on a worker of its own,
// one connection each, so the window never waits on the listener. Each
// outcome is told on the window's thread. A camera whose motion toggles
// cannot flood the listener nor the console: a location's lines go at most
// once per Spacing (the starts within it make one line as it has passed, the
// others coalesced into it), and at most MostWaiting wait their turn (the
// next are dropped).
class AlarmLineSender {
public:
    using ToWindow = Worker::ToWindow;
    // The line as text and what became of it: empty when it was sent.
    using Told = std::function<void(const std::string& line, const std::string& failure)>;

    static constexpr std::chrono::seconds Timeout{5};
    static constexpr std::chrono::seconds Spacing{1};
    static constexpr std::size_t MostWaiting = 64;

    // What became of a line handed to send().
    enum class Taken { Queued, Deferred, Coalesced, Dropped };
    // Lines not sent, since the sender was made.
    struct Unsent {
        std::uint64_t coalesced = 0;
        std::uint64_t dropped = 0;
    };
    AlarmLineSender(std::string target, ToWindow toWindow, Told told);
    // Gives up the line under way and those waiting, within Worker::JoinLimit.
    ~AlarmLineSender();
    AlarmLineSender(const AlarmLineSender&) = delete;
    AlarmLineSender& operator=(const AlarmLineSender&) = delete;

    const std::string& target() const { return target_; }
    Taken send(const std::string& location);
    Unsent unsent() const;

private:
    struct Shared;
    // Sends one line and tells what became of it.
    static void deliver(Shared& shared, const std::string& location, Worker::Turn& turn);

    std::string target_;
    std::shared_ptr<Shared> shared_;
    Worker worker_;
};

#pragma once
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

// What one connection to the alarm listener brought: the bytes as they came
// (at most MaxBytes), whether more came than that, and the alarm they make.
struct AlarmLine {
    static constexpr std::size_t MaxBytes = 4096;

    std::string bytes;
    bool cut = false;
    std::optional<std::string> location;
    std::optional<std::string> value;
    std::string fault; // why the bytes are no alarm line, when they are not

    // Reads "CH:<location>#AD:<value>", with or without a line end after it.
    static AlarmLine parse(std::string bytes, bool cut);
    // One JSON object: the bytes escaped (C-style: a backslash doubled, a
    // byte that is no UTF-8 as \xNN), and the location and value, or the fault.
    std::string toJson() const;
};

// Stands in for the product's alarm listener on 127.0.0.1: every connection
// is served on a thread of its own until the peer closes or `patience`
// passes (an alarm tool may keep its connection open while it shows a box),
// then its bytes go to `heard`.
class AlarmListener {
public:
    // Port 0 picks a free port. Throws std::runtime_error when the port is taken.
    AlarmListener(int port, std::chrono::milliseconds patience, std::function<void(const AlarmLine&)> heard);
    ~AlarmListener();
    AlarmListener(const AlarmListener&) = delete;
    AlarmListener& operator=(const AlarmListener&) = delete;

    int port() const { return port_; }

private:
    void acceptConnections();
    void serve(int connection);

    int listener_ = -1;
    int port_ = 0;
    std::chrono::milliseconds patience_;
    std::function<void(const AlarmLine&)> heard_;
    std::atomic<bool> closing_{false};
    // Connections being served, each on a detached thread the listener outlives.
    std::mutex servingGuard_;
    std::condition_variable servedAll_;
    int serving_ = 0;
    std::thread acceptor_;
};

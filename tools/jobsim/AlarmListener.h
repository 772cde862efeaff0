#pragma once
#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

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

// Stands in for the product's alarm listener on 127.0.0.1. One thread
// serves every connection side by side until the peer closes or `patience`
// passes since it was taken (an alarm tool may keep its connection open while
// it shows a box); then its bytes go to `heard`. At most MaxConnections are
// served at once: the next is closed as soon as it is taken. An accept that
// fails (out of descriptors, say) is tried again after a back-off, so the
// listener outlives it. What the listener did of its own goes to `note`.
class AlarmListener {
public:
    static constexpr std::size_t MaxConnections = 256;
    static constexpr std::chrono::milliseconds FirstBackOff{50};
    static constexpr std::chrono::milliseconds LongestBackOff{1000};

    // Port 0 picks a free port. Throws std::runtime_error when the port is taken.
    AlarmListener(int port, std::chrono::milliseconds patience, std::function<void(const AlarmLine&)> heard,
                  std::function<void(const std::string&)> note);
    ~AlarmListener();
    AlarmListener(const AlarmListener&) = delete;
    AlarmListener& operator=(const AlarmListener&) = delete;

    int port() const { return port_; }

private:
    struct Connection {
        int fd;
        std::chrono::steady_clock::time_point deadline;
        std::string bytes;
        bool cut = false;
    };

    void serve();
    void acceptOne(std::chrono::steady_clock::time_point now);
    // Reads what is there; false once the peer closed or failed.
    static bool readFrom(Connection& connection);
    void finish(Connection& connection);

    int listener_ = -1;
    int port_ = 0;
    int wake_[2] = {-1, -1}; // written to on closing, so the serving thread's poll returns
    std::chrono::milliseconds patience_;
    std::function<void(const AlarmLine&)> heard_;
    std::function<void(const std::string&)> note_;
    std::vector<Connection> connections_; // owned by the serving thread
    std::chrono::milliseconds backOff_ = FirstBackOff;
    std::chrono::steady_clock::time_point acceptAgainAt_;
    std::atomic<bool> closing_{false};
    std::thread server_;
};

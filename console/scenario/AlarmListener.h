#pragma once
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Takes alarm lines on a loopback TCP port, as the product's alarm listener
// would, so a scenario can check what the console forwards. One line per
// connection; what a peer may send is bounded (256 bytes a line, 2 s a
// connection, 1,000 lines kept, later ones counted as dropped).
class AlarmListener {
public:
    // Listens on 127.0.0.1:port (0: a free port); throws Failure when it cannot.
    explicit AlarmListener(int port);
    ~AlarmListener();
    AlarmListener(const AlarmListener&) = delete;
    AlarmListener& operator=(const AlarmListener&) = delete;

    int port() const { return port_; }
    std::vector<std::string> lines() const;
    // Lines over the count kept.
    std::size_t dropped() const;

private:
    void serve();
    void take(int connection);

    int listening_ = -1;
    int stop_[2] = {-1, -1};
    int port_ = 0;
    mutable std::mutex guard_;
    std::vector<std::string> lines_;
    std::size_t dropped_ = 0;
    std::thread thread_;
};

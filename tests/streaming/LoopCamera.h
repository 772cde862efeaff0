#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>

// A hostile camera of the tests' own on a loopback port: it answers every
// request, one connection each, for as long as it lives, with what `answer`
// makes of the request's SOAP operation ("PullMessages", "Renew"), and counts
// the operations asked. It shares nothing with the console's ONVIF client:
// it finds the operation by its name in the body.
class LoopCamera {
public:
    // What to write back: the whole answer, or `stream` bytes written until the
    // client stops reading (for answers larger than any client should take).
    struct Reply {
        std::string bytes;
        std::function<bool(int connection)> stream; // returns when done
    };
    using Answer = std::function<Reply(const std::string& operation, const std::string& request)>;

    explicit LoopCamera(Answer answer);
    ~LoopCamera();
    LoopCamera(const LoopCamera&) = delete;
    LoopCamera& operator=(const LoopCamera&) = delete;

    std::uint16_t port() const { return port_; }
    int asked(const std::string& operation) const;

private:
    void serve();

    Answer answer_;
    std::uint16_t port_ = 0;
    int listener_ = -1;
    int stop_[2] = {-1, -1};
    mutable std::mutex guard_;
    std::map<std::string, int> asked_;
    std::thread thread_;
};

// Writes an HTTP answer of `total` bytes of body in pieces, chunked (no
// length said) or with its Content-Length, until done or the client stops
// reading; true when all of it went.
bool streamHugeAnswer(int connection, std::uint64_t total, bool chunked);

#pragma once
#include <chrono>
#include <string>

class HttpCancel;

// Whether a TCP connection to a host's port opens within a time, and if not
// why, in words: for choosing between the stream address a camera reports
// and the host the tester typed, and for naming why a stream could not
// connect where the stream library says only that it failed. The connection
// is closed at once and nothing is sent, unless the caller keeps it.
struct TcpReach {
    enum class Outcome { Connected, Refused, TimedOut, Unreachable, Cancelled };
    Outcome outcome = Outcome::Unreachable;
    // "connection refused", "no connection within 3 s", "no route to host",
    // "no such host (...)", "given up"
    std::string why;

    bool connected() const { return outcome == Outcome::Connected; }
};

// Tries every address the host name gives, until one connects, the time is
// up or `cancel` (when given) is cancelled from another thread. Finding the
// host's addresses is bounded by neither. With `kept`, the connection is not
// closed but handed over there (non-blocking; the caller closes it).
TcpReach reachTcp(const std::string& host, int port, std::chrono::milliseconds within, HttpCancel* cancel = nullptr,
                  int* kept = nullptr);

#pragma once
#include <cstdint>
#include <set>
#include <string>

// A TCP socket bound to 127.0.0.1 at a port the system picks; returns the
// socket and sets `port`. Throws std::runtime_error when that fails.
int bindLoopback(std::uint16_t& port);

// A port on 127.0.0.1 that is taken but not listening: connections are
// refused, and no other process can take the port while this lives.
class RefusingPort {
public:
    RefusingPort();
    ~RefusingPort();
    RefusingPort(const RefusingPort&) = delete;
    RefusingPort& operator=(const RefusingPort&) = delete;
    std::uint16_t port() const { return port_; }

private:
    std::uint16_t port_ = 0; // set by the binding of fd_, so declared first
    int fd_;
};

// A TCP socket listening at a loopback address (127.0.0.0/8) and port, 0 for
// one the system picks: connections are taken by the system and never
// answered, not a byte is read or written.
class SilentListener {
public:
    explicit SilentListener(const std::string& address = "127.0.0.1", std::uint16_t port = 0);
    ~SilentListener();
    SilentListener(const SilentListener&) = delete;
    SilentListener& operator=(const SilentListener&) = delete;
    std::uint16_t port() const { return port_; }

private:
    int fd_;
    std::uint16_t port_ = 0;
};

// A loopback address and port whose accept queue is full: a connection to
// it is never made (its SYN goes unanswered), the stand-in for a host that
// does not answer.
class FullPort {
public:
    explicit FullPort(const std::string& address = "127.0.0.1", std::uint16_t port = 0);
    ~FullPort();
    FullPort(const FullPort&) = delete;
    FullPort& operator=(const FullPort&) = delete;
    std::uint16_t port() const { return port_; }

private:
    int listener_;
    int filler_;
    std::uint16_t port_ = 0;
};

// The states of a TCP connection that tests wait for, as the kernel numbers
// them in /proc/net/tcp.
enum class TcpState { Established = 1, SynSent = 2 };

// Whether this machine has a TCP connection to address:port in that state:
// a connection being made (SynSent) or a request under way (Established).
bool hasConnectionTo(std::uint16_t port, TcpState state, const std::string& address = "127.0.0.1");
// The local ends ("0100007F:A1B2") of this machine's TCP connections to
// address:port in that state: a connection is told apart from those before it.
std::set<std::string> connectionsTo(std::uint16_t port, TcpState state, const std::string& address = "127.0.0.1");

#pragma once
#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>

// A TCP connection of the test's own to a camsim port on loopback, written
// and read byte by byte as the test says: a client that stops half way,
// holds on, or goes at the wrong moment. Closed when the object goes.
class RawConnection {
public:
    // Connects to 127.0.0.1:port from `from` (any 127.0.0.0/8 address).
    explicit RawConnection(int port, const std::string& from = "127.0.0.1");
    ~RawConnection();
    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;

    bool connected() const { return fd_ >= 0; }
    void send(const std::string& text);
    // One whole HTTP answer (head and Content-Length body), or what came
    // before the peer closed or `limit` passed.
    std::string readAnswer(std::chrono::milliseconds limit = std::chrono::seconds(10));
    // Whether the peer closes within `limit` (the bytes it sends first are read and dropped).
    bool closedWithin(std::chrono::milliseconds limit);
    // Closes at once.
    void close();

private:
    int fd_ = -1;
    std::string pending_;
};

// An HTTP/1.1 request as a keep-alive client writes it.
std::string httpRequest(const std::string& method, const std::string& path, const std::string& body,
                        const std::string& contentType = "application/soap+xml; charset=utf-8");
// The status of an HTTP answer's status line; 0 when there is none.
int httpStatus(const std::string& answer);

// The descriptors process `pid` holds open; 0 when it is gone.
int openDescriptors(pid_t pid);
// Looks again until `done` holds, for at most `limit`: false when it never did.
bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds limit);

/*
 * A bare TCP client for tests that need control over the connection itself, with small helpers for
 * HTTP text, descriptor counts and waiting. A connection that couldn't be made, or was closed, is
 * held as fd_ = -1, and the methods check for that instead of throwing. Bytes that arrive beyond
 * one answer stay in pending_ for the next readAnswer.
 */
#include "RawConnection.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <thread>
#include <utility>

namespace {

sockaddr_in loopback(const std::string& host, int port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    inet_pton(AF_INET, host.c_str(), &address.sin_addr);
    return address;
}

} // namespace

// Binds to `from` before connecting, so the server sees that as the client's address; local port 0
// lets the system pick one. On failure the object exists but is closed.
RawConnection::RawConnection(int port, const std::string& from) : fd_(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0))
{
    const sockaddr_in local = loopback(from, 0);
    const sockaddr_in peer = loopback("127.0.0.1", port);
    if (bind(fd_, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0
        || connect(fd_, reinterpret_cast<const sockaddr*>(&peer), sizeof peer) != 0)
        close();
}

RawConnection::~RawConnection()
{
    close();
}

// May be called repeatedly: the destructor runs it again after an earlier close.
void RawConnection::close()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

void RawConnection::send(const std::string& text)
{
    for (std::size_t sent = 0; fd_ >= 0 && sent < text.size();) {
        // May take just part of the text, hence the loop. MSG_NOSIGNAL turns a write to a closed
        // peer into an error, where SIGPIPE would end the test process.
        const ssize_t n = ::send(fd_, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            return;
        sent += static_cast<std::size_t>(n);
    }
}

std::string RawConnection::readAnswer(std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    std::string& text = pending_;
    while (fd_ >= 0) {
        const auto head = text.find("\r\n\r\n");
        if (head != std::string::npos) {
            const auto length = text.find("Content-Length: ");
            // A length found beyond the head, or not at all (npos), counts as no body. 16 is the
            // length of "Content-Length: ".
            const std::size_t body = length < head ? std::strtoul(text.c_str() + length + 16, nullptr, 10) : 0;
            // With the blank line at 40 and a body of 5, the answer is complete at 49 bytes.
            if (text.size() >= head + 4 + body) {
                std::string answer = text.substr(0, head + 4 + body);
                text.erase(0, head + 4 + body);
                return answer;
            }
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd ready{fd_, POLLIN, 0};
        if (left.count() <= 0 || poll(&ready, 1, static_cast<int>(left.count())) <= 0)
            break;
        char buffer[16384];
        const ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
        if (n <= 0)
            break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    // On timeout or a closed connection the caller gets whatever came, possibly nothing, and
    // pending_ is emptied.
    return std::exchange(text, {});
}

// Throws away data that arrives meanwhile; an orderly end and a receive error both count as
// closed.
bool RawConnection::closedWithin(std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (fd_ >= 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd ready{fd_, POLLIN, 0};
        if (left.count() <= 0 || poll(&ready, 1, static_cast<int>(left.count())) <= 0)
            return false;
        char buffer[4096];
        if (recv(fd_, buffer, sizeof buffer, 0) <= 0)
            return true;
    }
    return true;
}

std::string httpRequest(const std::string& method, const std::string& path, const std::string& body,
                        const std::string& contentType)
{
    return method + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: " + contentType
        + "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

int httpStatus(const std::string& answer)
{
    // In "HTTP/1.1 200 OK" the code starts at offset 9. Anything else gives 0.
    return answer.rfind("HTTP/1.", 0) == 0 && answer.size() > 12 ? std::atoi(answer.c_str() + 9) : 0;
}

int openDescriptors(pid_t pid)
{
    int count = 0;
    if (DIR* folder = opendir(("/proc/" + std::to_string(pid) + "/fd").c_str())) {
        // Skips the "." and ".." entries; a folder that can't be opened counts as 0.
        while (const dirent* entry = readdir(folder))
            count += entry->d_name[0] != '.';
        closedir(folder);
    }
    return count;
}

// Looks at least once, even with a limit of zero.
bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10)); // between looks
    }
    return true;
}

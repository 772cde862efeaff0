#include "LoopCamera.h"

#include "LoopbackPort.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <stdexcept>
#include <vector>

namespace {

// The head and as much body as its Content-Length announces, at most 1 MiB.
std::string readRequest(int connection)
{
    std::string received;
    char buffer[4096];
    while (received.size() < (1u << 20)) {
        const auto head = received.find("\r\n\r\n");
        if (head != std::string::npos) {
            const auto length = received.find("Content-Length: ");
            const std::size_t body = length == std::string::npos ? 0 : std::stoul(received.substr(length + 16));
            if (received.size() >= head + 4 + body)
                break;
        }
        const ssize_t got = recv(connection, buffer, sizeof buffer, 0);
        if (got <= 0)
            break;
        received.append(buffer, static_cast<std::size_t>(got));
    }
    return received;
}

// "PullMessages" from "<tev:PullMessages>" in the body's first element after Body.
std::string operationOf(const std::string& request)
{
    const auto body = request.find("Body");
    if (body == std::string::npos)
        return {};
    const auto open = request.find('<', body);
    if (open == std::string::npos)
        return {};
    auto start = open + 1;
    auto end = request.find_first_of(" />", start);
    const auto colon = request.find(':', start);
    if (colon != std::string::npos && colon < end)
        start = colon + 1;
    return request.substr(start, end - start);
}

bool sendAll(int connection, const char* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t sent = send(connection, data, size, MSG_NOSIGNAL);
        if (sent <= 0)
            return false;
        data += sent;
        size -= static_cast<std::size_t>(sent);
    }
    return true;
}

} // namespace

LoopCamera::LoopCamera(Answer answer) : answer_(std::move(answer))
{
    listener_ = bindLoopback(port_);
    if (listen(listener_, 16) != 0 || pipe(stop_) != 0)
        throw std::runtime_error("cannot listen on loopback");
    thread_ = std::thread([this] { serve(); });
}

LoopCamera::~LoopCamera()
{
    const char one = 1;
    [[maybe_unused]] const ssize_t written = write(stop_[1], &one, 1);
    thread_.join();
    close(listener_);
    close(stop_[0]);
    close(stop_[1]);
}

int LoopCamera::asked(const std::string& operation) const
{
    const std::lock_guard lock(guard_);
    const auto found = asked_.find(operation);
    return found == asked_.end() ? 0 : found->second;
}

void LoopCamera::serve()
{
    for (;;) {
        pollfd watched[] = {{listener_, POLLIN, 0}, {stop_[0], POLLIN, 0}};
        if (poll(watched, 2, -1) < 0 || watched[1].revents)
            return;
        const int connection = accept(listener_, nullptr, nullptr);
        if (connection < 0)
            continue;
        const std::string request = readRequest(connection);
        const std::string operation = operationOf(request);
        {
            const std::lock_guard lock(guard_);
            ++asked_[operation];
        }
        const Reply reply = answer_(operation, request);
        if (reply.stream)
            reply.stream(connection);
        else
            sendAll(connection, reply.bytes.data(), reply.bytes.size());
        shutdown(connection, SHUT_RDWR);
        close(connection);
    }
}

bool streamHugeAnswer(int connection, std::uint64_t total, bool chunked)
{
    std::string head = "HTTP/1.1 200 OK\r\nContent-Type: application/soap+xml; charset=utf-8\r\nConnection: close\r\n";
    head += chunked ? "Transfer-Encoding: chunked\r\n\r\n" : "Content-Length: " + std::to_string(total) + "\r\n\r\n";
    if (!sendAll(connection, head.data(), head.size()))
        return false;
    const std::string piece(64 * 1024, 'x');
    char size[32];
    const int sizeLength = std::snprintf(size, sizeof size, "%zx\r\n", piece.size());
    for (std::uint64_t sent = 0; sent < total; sent += piece.size()) {
        if (chunked && !sendAll(connection, size, static_cast<std::size_t>(sizeLength)))
            return false;
        if (!sendAll(connection, piece.data(), piece.size()))
            return false;
        if (chunked && !sendAll(connection, "\r\n", 2))
            return false;
    }
    return !chunked || sendAll(connection, "0\r\n\r\n", 5);
}

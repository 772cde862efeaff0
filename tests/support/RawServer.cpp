#include "RawServer.h"

#include "LoopbackPort.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

std::string httpAnswer(const std::string& status, const std::string& body)
{
    return "HTTP/1.1 " + status + "\r\nContent-Type: text/xml; charset=utf-8\r\nContent-Length: "
           + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

RawServer::RawServer(std::string answer) : answer_(std::move(answer))
{
    std::uint16_t port = 0;
    listener_ = bindLoopback(port);
    if (listen(listener_, 1) != 0)
        throw std::runtime_error("cannot listen on loopback");
    port_ = port;
    thread_ = std::thread([this] { serve(); });
}

RawServer::~RawServer()
{
    shutdown(listener_, SHUT_RDWR);
    if (thread_.joinable())
        thread_.join();
    close(listener_);
}

std::string RawServer::received()
{
    if (thread_.joinable())
        thread_.join();
    return received_;
}

void RawServer::serve()
{
    const int connection = accept(listener_, nullptr, nullptr);
    if (connection < 0)
        return;
    // Read the head and as much body as its Content-Length announces.
    char buffer[4096];
    for (;;) {
        const auto head = received_.find("\r\n\r\n");
        if (head != std::string::npos) {
            const auto length = received_.find("Content-Length: ");
            const std::size_t body = length == std::string::npos ? 0 : std::stoul(received_.substr(length + 16));
            if (received_.size() >= head + 4 + body)
                break;
        }
        const ssize_t got = recv(connection, buffer, sizeof buffer, 0);
        if (got <= 0)
            break;
        received_.append(buffer, static_cast<std::size_t>(got));
    }
    send(connection, answer_.data(), answer_.size(), MSG_NOSIGNAL);
    shutdown(connection, SHUT_RDWR);
    close(connection);
}

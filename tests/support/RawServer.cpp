/*
 * Plays a script of answers to loopback connections on a thread of its own. Each connection is
 * read to the end of its request, recorded, answered and closed before the next is accepted. The
 * fixed-bytes constructors turn their strings into functions and delegate to the constructor that
 * starts the thread. That thread shares requests_ with the callers, under mutex_ while it runs.
 */
#include "RawServer.h"

#include "LoopbackPort.h"

#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace {

// The head and as much body as its Content-Length announces.
std::string readRequest(int connection)
{
    std::string received;
    char buffer[4096];
    for (;;) {
        const auto head = received.find("\r\n\r\n");
        if (head != std::string::npos) {
            const auto length = received.find("Content-Length: ");
            const std::size_t body = length == std::string::npos ? 0 : std::stoul(received.substr(length + 16));
            // The 4 is the length of the blank line's bytes: with head at 100 and a length of 20,
            // the request is whole at 124 bytes.
            if (received.size() >= head + 4 + body)
                return received;
        }
        const ssize_t got = recv(connection, buffer, sizeof buffer, 0);
        if (got <= 0)
            return received;
        received.append(buffer, static_cast<std::size_t>(got));
    }
}

std::vector<RawServer::Answer> fixed(const std::vector<std::string>& answers)
{
    std::vector<RawServer::Answer> made;
    for (const std::string& bytes : answers)
        made.push_back([bytes](const std::string&) { return bytes; });
    return made;
}

} // namespace

std::string httpAnswer(const std::string& status, const std::string& body)
{
    return "HTTP/1.1 " + status + "\r\nContent-Type: text/xml; charset=utf-8\r\nContent-Length: "
           + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

RawServer::RawServer(const std::vector<std::string>& answers) : RawServer(fixed(answers)) {}

RawServer::RawServer(std::string answer) : RawServer(fixed({std::move(answer)})) {}

RawServer::RawServer(std::vector<Answer> answers) : answers_(std::move(answers))
{
    std::uint16_t port = 0;
    listener_ = bindLoopback(port);
    if (listen(listener_, 4) != 0)
        throw std::runtime_error("cannot listen on loopback");
    port_ = port;
    thread_ = std::thread([this] { serve(); });
}

RawServer::~RawServer()
{
    // Wakes a thread blocked in accept, which then fails and ends serve. The descriptor is closed
    // after the join, so its number cannot be reused while the thread still needs it.
    shutdown(listener_, SHUT_RDWR);
    if (thread_.joinable())
        thread_.join();
    close(listener_);
}

std::vector<std::string> RawServer::requests() const
{
    const std::lock_guard lock(mutex_);
    return requests_;
}

std::string RawServer::received()
{
    // Blocks until the script is played out; after the join the thread no longer writes requests_,
    // so no lock is needed.
    if (thread_.joinable())
        thread_.join();
    return requests_.empty() ? std::string() : requests_.front();
}

void RawServer::serve()
{
    for (const Answer& answerTo : answers_) {
        const int connection = accept(listener_, nullptr, nullptr);
        if (connection < 0)
            return;
        const std::string request = readRequest(connection);
        {
            // Recorded before the answer goes out, so a client holding its answer finds its
            // request in requests(). The lock ends before answerTo runs, so an answer may call
            // requests() itself.
            const std::lock_guard lock(mutex_);
            requests_.push_back(request);
        }
        const std::string answer = answerTo(request);
        // Without MSG_NOSIGNAL a client that hung up early would end the test process by SIGPIPE.
        send(connection, answer.data(), answer.size(), MSG_NOSIGNAL);
        shutdown(connection, SHUT_RDWR);
        close(connection);
    }
}

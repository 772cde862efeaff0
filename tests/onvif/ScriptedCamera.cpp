/*
 * Plays a camera on a loopback socket from a list of prepared answers. The constructor binds and
 * listens, then starts a thread that takes one connection for each answer, reads a whole request,
 * records it and sends what the answer function makes of it. The recorded requests are shared with
 * the test's thread under a mutex. The destructor wakes and joins the thread before it closes the
 * listener.
 */
#include "ScriptedCamera.h"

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
            if (received.size() >= head + 4 + body)
                return received;
        }
        const ssize_t got = recv(connection, buffer, sizeof buffer, 0);
        if (got <= 0)
            return received;
        received.append(buffer, static_cast<std::size_t>(got));
    }
}

} // namespace

ScriptedCamera::ScriptedCamera(const std::vector<std::string>& answers)
    : ScriptedCamera([&] {
          std::vector<Answer> fixed;
          // Each function holds its own copy of the bytes, because it is called later on the
          // serving thread, when the caller's vector may be gone.
          for (const std::string& bytes : answers)
              fixed.push_back([bytes](const std::string&) { return bytes; });
          return fixed;
      }())
{
}

ScriptedCamera::ScriptedCamera(std::vector<Answer> answers) : answers_(std::move(answers))
{
    std::uint16_t port = 0;
    listener_ = bindLoopback(port);
    if (listen(listener_, 4) != 0)
        throw std::runtime_error("cannot listen on loopback");
    port_ = port;
    // Started last, since serve() uses the listener at once.
    thread_ = std::thread([this] { serve(); });
}

ScriptedCamera::~ScriptedCamera()
{
    // Makes a waiting accept() fail on Linux, so serve() returns and the join can finish.
    shutdown(listener_, SHUT_RDWR);
    thread_.join();
    close(listener_);
}

std::vector<std::string> ScriptedCamera::requests() const
{
    const std::lock_guard lock(mutex_);
    return requests_;
}

void ScriptedCamera::serve()
{
    for (const Answer& answerTo : answers_) {
        const int connection = accept(listener_, nullptr, nullptr);
        if (connection < 0)
            return;
        const std::string request = readRequest(connection);
        {
            const std::lock_guard lock(mutex_);
            // Recorded before the answer goes out, so a client that has its answer will find its
            // request in requests().
            requests_.push_back(request);
        }
        const std::string answer = answerTo(request);
        send(connection, answer.data(), answer.size(), MSG_NOSIGNAL);
        shutdown(connection, SHUT_RDWR);
        close(connection);
    }
}

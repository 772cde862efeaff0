#include "RtspLogin.h"

#include "AsciiCase.h"
#include "HttpTransport.h"
#include "StreamAddress.h"
#include "TcpReach.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <sstream>

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::size_t MostHeadBytes = 16 * 1024;

struct Closing {
    int fd = -1;
    ~Closing()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

// Waits until the socket is ready for `events`; false once the deadline passed.
bool await(int fd, short events, Clock::time_point deadline)
{
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0)
            return false;
        pollfd ready{fd, events, 0};
        const int polled = ::poll(&ready, 1, static_cast<int>(left.count()));
        if (polled > 0)
            return true;
        if (polled < 0 && errno != EINTR)
            return false;
    }
}

// The answer's head: up to its blank line, at most MostHeadBytes; nothing
// when it does not come whole in time.
std::optional<std::string> readHead(int fd, Clock::time_point deadline)
{
    std::string head;
    char buffer[2048];
    while (head.find("\r\n\r\n") == std::string::npos) {
        if (head.size() >= MostHeadBytes || !await(fd, POLLIN, deadline))
            return std::nullopt;
        const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
        if (got < 0 && (errno == EAGAIN || errno == EINTR))
            continue;
        if (got <= 0)
            return std::nullopt;
        head.append(buffer, static_cast<std::size_t>(got));
    }
    return head.substr(0, head.find("\r\n\r\n"));
}

bool startsWithWord(std::string_view value, std::string_view word)
{
    return value.size() >= word.size() && ascii::sameIgnoringCase(value.substr(0, word.size()), word)
        && (value.size() == word.size() || value[word.size()] == ' ' || value[word.size()] == ',');
}

RtspLogin judge(const std::string& head)
{
    std::istringstream lines(head);
    std::string line;
    std::getline(lines, line);
    if (!line.starts_with("RTSP/1.0 ") || line.size() < 12)
        return {RtspLogin::Kind::Unknown, "no RTSP answer"};
    if (line.substr(9, 3) != "401")
        return {RtspLogin::Kind::None, ""};
    bool basic = false, digest = false;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const auto colon = line.find(':');
        if (colon == std::string::npos || !ascii::sameIgnoringCase(line.substr(0, colon), "WWW-Authenticate"))
            continue;
        const std::string_view value = std::string_view(line).substr(line.find_first_not_of(' ', colon + 1));
        digest = digest || startsWithWord(value, "Digest");
        basic = basic || startsWithWord(value, "Basic");
    }
    if (digest)
        return {RtspLogin::Kind::Digest, ""};
    if (basic)
        return {RtspLogin::Kind::BasicOnly, ""};
    return {RtspLogin::Kind::Unknown, "a login of another scheme"};
}

// DESCRIBE without credentials on the connection `fd`, and what its answer
// tells.
RtspLogin ask(StreamAddress address, int fd, Clock::time_point deadline)
{
    address.userInfo.clear();
    const std::string request =
        "DESCRIBE " + address.text() + " RTSP/1.0\r\nCSeq: 1\r\nAccept: application/sdp\r\n\r\n";
    for (std::size_t sent = 0; sent < request.size();) {
        if (!await(fd, POLLOUT, deadline))
            return {RtspLogin::Kind::Unknown, "no answer in time"};
        const ssize_t n = ::send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && (errno == EAGAIN || errno == EINTR))
            continue;
        if (n <= 0)
            return {RtspLogin::Kind::Unknown, "the connection broke"};
        sent += static_cast<std::size_t>(n);
    }
    const std::optional<std::string> head = readHead(fd, deadline);
    if (!head)
        return {RtspLogin::Kind::Unknown, "no answer in time"};
    return judge(*head);
}

} // namespace

RtspLogin probeRtspLogin(const std::string& uri, std::chrono::milliseconds within, HttpCancel* cancel)
{
    const auto deadline = Clock::now() + within;
    const std::optional<StreamAddress> address = StreamAddress::parse(uri);
    if (!address)
        return {RtspLogin::Kind::Unknown, "no address"};
    Closing socket;
    const TcpReach reach = reachTcp(address->host, address->port, within, cancel, &socket.fd);
    if (!reach.connected())
        return {RtspLogin::Kind::Unknown, reach.why};
    RtspLogin login;
    {
        // A cancel shuts the connection down, which ends the wait for the answer.
        const CancelWatch watch(cancel, socket.fd);
        login = ask(*address, socket.fd, deadline);
    }
    if (cancel && cancel->cancelled())
        return {RtspLogin::Kind::Unknown, "given up"};
    return login;
}

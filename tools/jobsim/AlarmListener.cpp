/*
 * Takes TCP connections on the loopback address, gathers what each sends up to a limit, and hands
 * the parsed result to a callback. The constructor opens the socket and a wake pipe, then starts
 * one thread, whose poll loop expires, reads and accepts connections; each one it keeps ends in
 * finish, which closes it and reports its bytes. Once the thread runs, it alone touches the
 * connection list and the back-off, so they need no lock, and both callbacks run on it. The
 * destructor sets a flag, writes to the pipe and joins.
 */
#include "AlarmListener.h"

#include "JsonText.h"
#include "Utf8.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace {

// The length of the valid UTF-8 sequence starting at text[at]; 0 when none
// does. Overlong forms, surrogates and code points past U+10FFFF are no
// UTF-8: the second byte's range depends on the lead (RFC 3629).
std::size_t utf8Length(std::string_view text, std::size_t at)
{
    const auto lead = static_cast<unsigned char>(text[at]);
    if (lead < 0x80)
        return 1;
    const std::size_t length = lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3
                             : lead >= 0xF0 && lead <= 0xF4                                 ? 4
                                                                                            : 0;
    // Checked before a further byte is read, so a sequence cut off by the end of the text counts
    // as invalid and is not read past the end.
    if (length == 0 || at + length > text.size())
        return 0;
    const auto second = static_cast<unsigned char>(text[at + 1]);
    // E0 80 80 is turned down because E0 needs a second byte of at least A0, and the surrogate ED
    // A0 80 because ED allows at most 9F.
    const unsigned char low = lead == 0xE0 ? 0xA0 : lead == 0xF0 ? 0x90 : 0x80;
    const unsigned char high = lead == 0xED ? 0x9F : lead == 0xF4 ? 0x8F : 0xBF;
    if (second < low || second > high)
        return 0;
    for (std::size_t k = 2; k < length; ++k)
        if (!utf8::isContinuation(text[at + k]))
            return 0;
    return length;
}

// Steps over whole valid sequences but only one byte past a bad one, so the byte after it may
// still start a sequence. The bytes 41 FF come out as A\xff; doubling a real backslash keeps a
// sent "\xff" distinct from an escaped byte.
std::string escapedBytes(std::string_view bytes)
{
    static constexpr char hex[] = "0123456789abcdef";
    std::string text;
    for (std::size_t at = 0; at < bytes.size();) {
        if (const std::size_t length = utf8Length(bytes, at)) {
            if (bytes[at] == '\\')
                text += '\\';
            text += bytes.substr(at, length);
            at += length;
        } else {
            const auto byte = static_cast<unsigned char>(bytes[at++]);
            text += "\\x";
            text += hex[byte >> 4];
            text += hex[byte & 0xF];
        }
    }
    return text;
}

} // namespace

AlarmLine AlarmLine::parse(std::string bytes, bool cut)
{
    AlarmLine line;
    line.bytes = std::move(bytes);
    line.cut = cut;
    // Taken after the move, so the view points into line.bytes and not into the emptied parameter.
    std::string_view text = line.bytes;
    if (text.ends_with("\r\n"))
        text.remove_suffix(2);
    else if (text.ends_with('\n'))
        text.remove_suffix(1);
    // The location may itself hold "#AD:"; the value follows the last one.
    const std::size_t separator = text.rfind("#AD:");
    // The order decides which fault is named. A cut line comes first, because its tail, perhaps
    // with the separator, is lost and the other tests would mislead.
    if (cut)
        line.fault = "longer than " + std::to_string(MaxBytes) + " bytes";
    else if (text.empty())
        line.fault = "nothing was sent";
    else if (!text.starts_with("CH:"))
        line.fault = "it does not start with \"CH:\"";
    else if (separator == std::string_view::npos)
        line.fault = "it has no \"#AD:\"";
    else {
        // For "CH:Gate#AD:7" the separator is at 7, so the location is the 4 characters from 3 and
        // the value starts at 11. "CH:" fills the first three places, so separator - 3 cannot go
        // below zero; either part may be empty.
        line.location = std::string(text.substr(3, separator - 3));
        line.value = std::string(text.substr(separator + 4));
    }
    return line;
}

std::string AlarmLine::toJson() const
{
    std::string json = "{\"alarm\":" + json::quoted(escapedBytes(bytes)) + ",\"bytes\":" + std::to_string(bytes.size());
    if (cut)
        json += ",\"cut\":true";
    // parse sets location and value exactly when it leaves fault empty, which is what allows them
    // to be dereferenced here.
    if (fault.empty())
        json += ",\"location\":" + json::quoted(escapedBytes(*location)) + ",\"value\":" + json::quoted(escapedBytes(*value));
    else
        json += ",\"fault\":" + json::quoted(fault);
    return json + "}";
}

AlarmListener::AlarmListener(int port, std::chrono::milliseconds patience, std::function<void(const AlarmLine&)> heard,
                             std::function<void(const std::string&)> note)
    : patience_(patience), heard_(std::move(heard)), note_(std::move(note))
{
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    // Lets a restarted jobsim bind its port again while old connections still linger in TIME_WAIT.
    const int reuse = 1;
    ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // Loopback only: the stand-in is never reachable from elsewhere.
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    socklen_t size = sizeof address;
    // The chain stops at the first call that fails, so errno belongs to that call. getsockname
    // reads back the port the system chose when 0 was asked for.
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
        || ::listen(listener_, 64) != 0 || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0
        || ::pipe2(wake_, O_CLOEXEC) != 0) {
        // Copied before close, which may change errno.
        const std::string reason = std::strerror(errno);
        if (listener_ >= 0)
            ::close(listener_);
        throw std::runtime_error("cannot listen for alarms on 127.0.0.1:" + std::to_string(port) + ": " + reason);
    }
    port_ = ntohs(address.sin_port);
    connections_.reserve(MaxConnections);
    // Started last, so the thread finds the socket, the pipe and the reserved list ready.
    server_ = std::thread([this] { serve(); });
}

AlarmListener::~AlarmListener()
{
    // Set before the pipe is written, so the thread woken by that byte sees it. Connections still
    // open are finished and reported before join returns, and the descriptors are closed only
    // then, because the thread polls them.
    closing_ = true;
    const char wake = 0;
    [[maybe_unused]] const auto written = ::write(wake_[1], &wake, 1);
    server_.join();
    ::close(listener_);
    ::close(wake_[0]);
    ::close(wake_[1]);
}

void AlarmListener::serve()
{
    using namespace std::chrono;
    std::vector<pollfd> polled;
    while (!closing_) {
        const auto now = steady_clock::now();
        // Connections whose time is up go first: their slots are free for the accept below.
        std::erase_if(connections_, [&](Connection& connection) {
            if (now < connection.deadline)
                return false;
            finish(connection);
            return true;
        });
        const bool accepting = now >= acceptAgainAt_;
        auto wakeAt = accepting ? steady_clock::time_point::max() : acceptAgainAt_;
        // poll skips an entry with a negative descriptor, so a resting listener keeps its place
        // and the connections start at index 2 either way.
        polled.assign({{wake_[0], POLLIN, 0}, {accepting ? listener_ : -1, POLLIN, 0}});
        for (const Connection& connection : connections_) {
            polled.push_back({connection.fd, POLLIN, 0});
            wakeAt = std::min(wakeAt, connection.deadline);
        }
        // Rounded up, so 12.3 ms waits 13 and poll does not return just short of the deadline and
        // spin. With no deadline, -1 waits until a descriptor is ready; the one-minute cap merely
        // costs an extra pass.
        const auto wait = wakeAt == steady_clock::time_point::max()
            ? -1
            : static_cast<int>(std::clamp<long long>(ceil<milliseconds>(wakeAt - now).count(), 0, 60000));
        if (::poll(polled.data(), polled.size(), wait) < 0 && errno != EINTR) {
            note_(std::string("alarm listener: poll failed: ") + std::strerror(errno));
            break;
        }
        // Connections first, then the accept, so the indexes of `polled` still match.
        std::size_t at = 2;
        // Relies on the connections being visited once each, in the order that filled `polled`;
        // nothing may add or remove one in between.
        std::erase_if(connections_, [&](Connection& connection) {
            if (polled[at++].revents == 0 || readFrom(connection))
                return false;
            finish(connection);
            return true;
        });
        if (polled[1].revents != 0)
            acceptOne(steady_clock::now());
    }
    for (Connection& connection : connections_)
        finish(connection);
    connections_.clear();
}

void AlarmListener::acceptOne(std::chrono::steady_clock::time_point now)
{
    const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) {
        // The peer left, a signal came or nothing is waiting after all: no reason to rest, the
        // next poll will tell.
        if (errno == EINTR || errno == ECONNABORTED || errno == EAGAIN || errno == EWOULDBLOCK)
            return;
        // Out of descriptors or memory: the waiting connection stays queued,
        // so the listener rests rather than spin on it, longer each time.
        note_("alarm listener: accept failed: " + std::string(std::strerror(errno)) + "; trying again in "
              + std::to_string(backOff_.count()) + " ms");
        // Failures in a row rest 50, 100, 200, 400, 800 and then 1000 ms each; one accept that
        // works goes back to 50.
        acceptAgainAt_ = now + backOff_;
        backOff_ = std::min(backOff_ * 2, LongestBackOff);
        return;
    }
    backOff_ = FirstBackOff;
    // Taken and then closed, because left in the queue it would make poll return at once on every
    // pass. Such a connection is noted but never reaches heard_.
    if (connections_.size() >= MaxConnections) {
        ::close(fd);
        note_("alarm listener: connection closed at once: " + std::to_string(MaxConnections)
              + " connections are being served");
        return;
    }
    connections_.push_back({fd, now + patience_, {}, false});
}

bool AlarmListener::readFrom(Connection& connection)
{
    // A few reads a turn, so a peer that never stops sending holds up no other.
    char buffer[1024];
    for (int turn = 0; turn < 8; ++turn) {
        const ssize_t got = ::recv(connection.fd, buffer, sizeof buffer, 0);
        if (got == 0)
            return false;
        // Nothing more to read for now keeps the connection. A real error ends it like a close,
        // and what came before is still reported.
        if (got < 0)
            return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
        // Bytes past the limit are read but dropped: with 4000 held and 1024 more read, room is
        // 96, so 96 are kept and cut is set.
        const std::size_t room = AlarmLine::MaxBytes - std::min(connection.bytes.size(), AlarmLine::MaxBytes);
        connection.bytes.append(buffer, std::min(room, static_cast<std::size_t>(got)));
        connection.cut = connection.cut || static_cast<std::size_t>(got) > room;
    }
    return true;
}

void AlarmListener::finish(Connection& connection)
{
    ::close(connection.fd);
    heard_(AlarmLine::parse(std::move(connection.bytes), connection.cut));
}

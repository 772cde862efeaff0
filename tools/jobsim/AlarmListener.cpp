#include "AlarmListener.h"

#include "JsonText.h"
#include "Utf8.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace {

// The length of the valid UTF-8 sequence starting at text[at]; 0 when none does.
std::size_t utf8Length(std::string_view text, std::size_t at)
{
    const auto lead = static_cast<unsigned char>(text[at]);
    const std::size_t length = lead < 0x80 ? 1 : (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3
                             : (lead & 0xF8) == 0xF0                 ? 4
                                                                     : 0;
    if (length == 0 || at + length > text.size() || (length == 2 && lead < 0xC2))
        return 0;
    for (std::size_t k = 1; k < length; ++k)
        if (!utf8::isContinuation(text[at + k]))
            return 0;
    return length;
}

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
    std::string_view text = line.bytes;
    if (text.ends_with("\r\n"))
        text.remove_suffix(2);
    else if (text.ends_with('\n'))
        text.remove_suffix(1);
    // The location may itself hold "#AD:"; the value follows the last one.
    const std::size_t separator = text.rfind("#AD:");
    if (cut)
        line.fault = "longer than " + std::to_string(MaxBytes) + " bytes";
    else if (text.empty())
        line.fault = "nothing was sent";
    else if (!text.starts_with("CH:"))
        line.fault = "it does not start with \"CH:\"";
    else if (separator == std::string_view::npos)
        line.fault = "it has no \"#AD:\"";
    else {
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
    if (fault.empty())
        json += ",\"location\":" + json::quoted(escapedBytes(*location)) + ",\"value\":" + json::quoted(escapedBytes(*value));
    else
        json += ",\"fault\":" + json::quoted(fault);
    return json + "}";
}

AlarmListener::AlarmListener(int port, std::chrono::milliseconds patience, std::function<void(const AlarmLine&)> heard)
    : patience_(patience), heard_(std::move(heard))
{
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int reuse = 1;
    ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // Loopback only: the stand-in is never reachable from elsewhere.
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    socklen_t size = sizeof address;
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
        || ::listen(listener_, 16) != 0 || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        const std::string reason = std::strerror(errno);
        if (listener_ >= 0)
            ::close(listener_);
        throw std::runtime_error("cannot listen for alarms on 127.0.0.1:" + std::to_string(port) + ": " + reason);
    }
    port_ = ntohs(address.sin_port);
    acceptor_ = std::thread([this] { acceptConnections(); });
}

AlarmListener::~AlarmListener()
{
    closing_ = true;
    ::shutdown(listener_, SHUT_RDWR);
    acceptor_.join();
    ::close(listener_);
    std::unique_lock lock(servingGuard_);
    servedAll_.wait(lock, [this] { return serving_ == 0; });
}

void AlarmListener::acceptConnections()
{
    while (!closing_) {
        const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0) {
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            return;
        }
        {
            const std::lock_guard lock(servingGuard_);
            ++serving_;
        }
        std::thread([this, connection] {
            serve(connection);
            const std::lock_guard lock(servingGuard_);
            if (--serving_ == 0)
                servedAll_.notify_all();
        }).detach();
    }
}

void AlarmListener::serve(int connection)
{
    const auto deadline = std::chrono::steady_clock::now() + patience_;
    std::string bytes;
    bool cut = false;
    char buffer[1024];
    while (!closing_) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd readable{connection, POLLIN, 0};
        if (left.count() <= 0 || ::poll(&readable, 1, static_cast<int>(std::min<long long>(left.count(), 200))) < 0)
            break;
        if (readable.revents == 0)
            continue;
        const ssize_t got = ::recv(connection, buffer, sizeof buffer, 0);
        if (got <= 0)
            break;
        const std::size_t room = AlarmLine::MaxBytes - std::min(bytes.size(), AlarmLine::MaxBytes);
        bytes.append(buffer, std::min(room, static_cast<std::size_t>(got)));
        cut = cut || static_cast<std::size_t>(got) > room;
    }
    ::close(connection);
    heard_(AlarmLine::parse(std::move(bytes), cut));
}

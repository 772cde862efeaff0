#include "StreamAddress.h"

#include "AsciiCase.h"

#include <cctype>
#include <charconv>

namespace {

std::string bare(const std::string& host)
{
    return host.size() >= 2 && host.front() == '[' && host.back() == ']' ? host.substr(1, host.size() - 2) : host;
}

// A letter, then letters, digits, "+", "-" or ".".
bool isScheme(const std::string& scheme)
{
    if (scheme.empty() || !std::isalpha(static_cast<unsigned char>(scheme.front())))
        return false;
    for (const char c : scheme)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.')
            return false;
    return true;
}

int defaultPort(const std::string& scheme)
{
    const std::string lowered = ascii::lowered(scheme);
    if (lowered == "rtsp" || lowered == "rtspt" || lowered == "rtspu")
        return 554;
    if (lowered == "rtsps")
        return 322;
    if (lowered == "https")
        return 443;
    return 80;
}

} // namespace

std::optional<StreamAddress> StreamAddress::parse(const std::string& address)
{
    const auto schemeEnd = address.find("://");
    if (schemeEnd == std::string::npos || !isScheme(address.substr(0, schemeEnd)))
        return std::nullopt;
    StreamAddress parsed;
    parsed.scheme = address.substr(0, schemeEnd);
    const auto authorityStart = schemeEnd + 3;
    const auto authorityEnd = std::min(address.find_first_of("/?#", authorityStart), address.size());
    std::string authority = address.substr(authorityStart, authorityEnd - authorityStart);
    parsed.rest = address.substr(authorityEnd);
    // The last "@": a password may hold one.
    if (const auto at = authority.rfind('@'); at != std::string::npos) {
        parsed.userInfo = authority.substr(0, at);
        authority.erase(0, at + 1);
    }
    std::string port;
    if (!authority.empty() && authority.front() == '[') {
        const auto close = authority.find(']');
        if (close == std::string::npos)
            return std::nullopt;
        parsed.host = authority.substr(1, close - 1);
        const std::string after = authority.substr(close + 1);
        if (!after.empty() && after.front() != ':')
            return std::nullopt;
        port = after.empty() ? "" : after.substr(1);
    } else {
        const auto colon = authority.find(':');
        parsed.host = authority.substr(0, colon);
        port = colon == std::string::npos ? "" : authority.substr(colon + 1);
    }
    // A bracket left in the host would make the address read otherwise
    // once written again.
    if (parsed.host.empty() || parsed.host.find_first_of("[]") != std::string::npos)
        return std::nullopt;
    parsed.port = defaultPort(parsed.scheme);
    if (!port.empty()) {
        const auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), parsed.port);
        if (error != std::errc() || end != port.data() + port.size() || parsed.port < 1 || parsed.port > 65535)
            return std::nullopt;
    }
    return parsed;
}

std::string StreamAddress::hostAndPort() const
{
    const bool ipv6 = host.find(':') != std::string::npos;
    return (ipv6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

std::string StreamAddress::text() const
{
    return scheme + "://" + (userInfo.empty() ? "" : userInfo + "@") + hostAndPort() + rest;
}

bool sameHost(const std::string& a, const std::string& b) { return ascii::sameIgnoringCase(bare(a), bare(b)); }

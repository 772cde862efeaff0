/*
 * Turns FIRST-LAST text into a start address and a count, and turns an index back into address
 * text. Numbers stay in host order so that they can be compared and added.
 */
#include "ListenRange.h"

#include <arpa/inet.h>

#include <stdexcept>

namespace {

std::uint32_t ipv4(const std::string& what, const std::string& text)
{
    const auto address = ipv4Address(text);
    if (!address)
        throw std::invalid_argument(what + " needs FIRST-LAST, two IPv4 addresses; \"" + text + "\" is none");
    return *address;
}

} // namespace

std::optional<std::uint32_t> ipv4Address(const std::string& text)
{
    // inet_pton stops at the first NUL of c_str(), so the character search over the whole string
    // is what rejects text hidden behind one.
    in_addr address{};
    if (text.empty() || text.find_first_not_of("0123456789.") != std::string::npos
        || inet_pton(AF_INET, text.c_str(), &address) != 1)
        return std::nullopt;
    return ntohl(address.s_addr);
}

std::string ListenRange::address(int k) const
{
    in_addr address{};
    address.s_addr = htonl(first + static_cast<std::uint32_t>(k));
    char text[INET_ADDRSTRLEN];
    return inet_ntop(AF_INET, &address, text, sizeof text);
}

ListenRange parseListenRange(const std::string& what, const std::string& text, int maximum)
{
    const auto dash = text.find('-');
    if (dash == std::string::npos)
        throw std::invalid_argument(what + " needs FIRST-LAST, two IPv4 addresses, not \"" + text + "\"");
    const std::uint32_t first = ipv4(what, text.substr(0, dash));
    const std::uint32_t last = ipv4(what, text.substr(dash + 1));
    if (last < first)
        throw std::invalid_argument(what + " " + text + " ends before it starts");
    if (last - first >= static_cast<std::uint32_t>(maximum))
        throw std::invalid_argument(what + " " + text + " holds " + std::to_string(std::uint64_t(last) - first + 1)
                                    + " addresses, more than the " + std::to_string(maximum) + " cameras of a camsim");
    return {first, static_cast<int>(last - first + 1)};
}

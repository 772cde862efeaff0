#pragma once
#include <cstdint>
#include <optional>
#include <string>

// A run of consecutive IPv4 addresses, "127.0.1.1-127.0.1.250": one camera
// on each, all on the same ports, as real cameras stand on a network.
struct ListenRange {
    std::uint32_t first = 0; // host order
    int count = 0;

    // The k-th address, from 0, as text.
    std::string address(int k) const;
    bool empty() const { return count == 0; }
};

// An IPv4 address in dotted form (host order); nothing for any other text,
// whatever follows a NUL included.
std::optional<std::uint32_t> ipv4Address(const std::string& text);

// Throws std::invalid_argument naming `what` and the fault: an address that
// is not IPv4 dotted form, a last address before the first, or more than
// `maximum` addresses.
ListenRange parseListenRange(const std::string& what, const std::string& text, int maximum);

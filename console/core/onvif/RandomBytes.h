#pragma once
#include <cstddef>
#include <string>

namespace onvif {

// `count` bytes from the system's own random source: nonces a camera must
// never have seen before, and message identifiers.
std::string randomBytes(std::size_t count);
// `count` random bytes in lower-case hexadecimal.
std::string randomHex(std::size_t count);

} // namespace onvif

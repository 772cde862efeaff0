#pragma once
#include <array>
#include <cstdint>
#include <string_view>

namespace onvif {

// SHA-1 of `bytes`. Kept here because the UsernameToken digest is all the
// client hashes, and a crypto library would be loaded for this alone.
std::array<std::uint8_t, 20> sha1(std::string_view bytes);

} // namespace onvif

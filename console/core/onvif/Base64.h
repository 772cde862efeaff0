#pragma once
#include <string>
#include <string_view>

namespace onvif {

// Base64 with padding, the standard alphabet: how the UsernameToken carries
// its nonce and digest.
std::string base64(std::string_view bytes);

} // namespace onvif

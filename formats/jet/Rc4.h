#pragma once
#include <cstddef>
#include <cstdint>

namespace jet {

// RC4 keystream XORed over the bytes in place: Jet masks its header page with it.
void rc4Apply(const std::uint8_t* key, std::size_t keyLength, std::uint8_t* data, std::size_t length);

} // namespace jet

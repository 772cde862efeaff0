#pragma once
#include <cstdint>
#include <string>
#include <string_view>

// Jet 4 keeps text as UTF-16 little-endian; the rest of the program speaks UTF-8.
namespace jet {

// Throws FormatError when the text is no valid UTF-8.
std::u16string toUtf16(std::string_view utf8);
std::string toUtf8(std::u16string_view utf16);

} // namespace jet

// Any text masked, and any password in an address: the first line of the
// input is taken as a password (any bytes but those that end an address's
// line or start markup, nor another address after a blank, a quote or
// punctuation) and put in the user information of an address in a trace
// line, as it is, unescaped; it never survives the masking, and nothing but
// it changes. Masking any text twice changes it no more than once.
#include "FuzzCheck.h"

#include "PasswordMask.h"

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

// Whether a "://" in the password reads as another address: its scheme
// after a blank, a quote or punctuation.
bool startsAnAddress(const std::string& password)
{
    for (std::size_t at = password.find("://"); at != std::string::npos; at = password.find("://", at + 1)) {
        std::size_t start = at;
        while (start > 0 && (std::isalnum(static_cast<unsigned char>(password[start - 1])) || password[start - 1] == '+'
                             || password[start - 1] == '-' || password[start - 1] == '.'))
            --start;
        if (start < at && std::isalpha(static_cast<unsigned char>(password[start]))
            && (start == 0 || std::isspace(static_cast<unsigned char>(password[start - 1]))
                || std::string_view("\"'([,;=").find(password[start - 1]) != std::string_view::npos))
            return true;
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::string masked = maskPasswords(text);
    FUZZ_CHECK(maskPasswords(masked) == masked);

    const std::string password = text.substr(0, text.find('\n'));
    if (password.empty() || password.find_first_of("\r\n@<>&") != std::string::npos || startsAnAddress(password))
        return 0;
    const std::string line = "opening rtsp://admin:" + password + "@127.0.0.1:554/camera1/main?x=1 failed";
    FUZZ_CHECK(maskPasswords(line) == "opening rtsp://admin:***@127.0.0.1:554/camera1/main?x=1 failed");
    return 0;
}

// Any text masked, and any password in an address: the first line of the
// input is taken as a password (any bytes but those that end an address's
// line or start markup or another address, nor "//" first) and put in the user information
// of an address in a trace line, as it is, unescaped; it never survives the
// masking, and nothing but it changes. Masking any text twice changes it no
// more than once.
#include "FuzzCheck.h"

#include "PasswordMask.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::string masked = maskPasswords(text);
    FUZZ_CHECK(maskPasswords(masked) == masked);

    const std::string password = text.substr(0, text.find('\n'));
    // One that starts with "//" would make "admin://" read as the start of
    // another address.
    if (password.empty() || password.find_first_of("\r\n@<>&") != std::string::npos
        || password.find("://") != std::string::npos || password.starts_with("//"))
        return 0;
    const std::string line = "opening rtsp://admin:" + password + "@127.0.0.1:554/camera1/main?x=1 failed";
    FUZZ_CHECK(maskPasswords(line) == "opening rtsp://admin:***@127.0.0.1:554/camera1/main?x=1 failed");
    return 0;
}

// Authorization headers of any shape read by camsim's HTTP Digest check.
// It never fails on one, and never lets in a header it did not see come
// from its own challenge and the password: the nonce carries a keyed hash
// no input can forge.
#include "FuzzCheck.h"

#include "DigestLogin.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static DigestLogin login(DigestLogin::Settings{"camsim", "root", "wren", DigestOffer::Both, std::chrono::seconds(300)});
    const std::string_view header(reinterpret_cast<const char*>(data), size);
    FUZZ_CHECK(login.check(header, "POST", "/onvif/device_service") != DigestLogin::Verdict::Accepted);
    const std::string user = DigestLogin::username(header);
    FUZZ_CHECK(user.size() <= size);
    return 0;
}

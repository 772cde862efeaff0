// Bytes of any shape as a client sends them to a camsim camera, read by its
// HTTP request reader as they come in (split where the input's first byte
// says). It never fails: a complete request lies within what came, its
// body is no larger than the limit, its path starts with "/", and reading
// in two parts gives what reading at once gives.
#include "FuzzCheck.h"

#include "HttpRequestReader.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    constexpr std::size_t Limit = 1024;
    const std::string_view all(reinterpret_cast<const char*>(data) + 1, size - 1);
    const HttpRequestRead whole = readHttpRequest(all, Limit);
    if (whole.state == HttpRequestRead::State::Complete) {
        FUZZ_CHECK(whole.consumed <= all.size());
        FUZZ_CHECK(whole.request.body.size() <= Limit);
        FUZZ_CHECK(!whole.request.path.empty() && whole.request.path[0] == '/');
        FUZZ_CHECK(whole.request.target.rfind(whole.request.path, 0) == 0);
    }
    if (whole.state == HttpRequestRead::State::Refused)
        FUZZ_CHECK(whole.status >= 400 && whole.status < 600);
    // A part read first is either incomplete, or already what the whole is.
    const HttpRequestRead part = readHttpRequest(all.substr(0, data[0] % (all.size() + 1)), Limit);
    if (part.state == HttpRequestRead::State::Complete) {
        FUZZ_CHECK(whole.state == HttpRequestRead::State::Complete);
        FUZZ_CHECK(part.consumed == whole.consumed && part.request.body == whole.request.body);
    }
    return 0;
}

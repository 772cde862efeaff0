// Stream addresses of any shape, as cameras report them: either nothing or
// an address whose written text reads back the same, with a port from 1 to
// 65535; the same address moved to another host keeps all but its host.
#include "FuzzCheck.h"

#include "StreamAddress.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::optional<StreamAddress> address = StreamAddress::parse(text);
    if (!address)
        return 0;
    FUZZ_CHECK(!address->host.empty());
    FUZZ_CHECK(address->port >= 1 && address->port <= 65535);
    FUZZ_CHECK(sameHost(address->host, address->host));
    const std::optional<StreamAddress> again = StreamAddress::parse(address->text());
    FUZZ_CHECK(again);
    FUZZ_CHECK(again->scheme == address->scheme && again->userInfo == address->userInfo);
    FUZZ_CHECK(sameHost(again->host, address->host) && again->port == address->port);
    FUZZ_CHECK(again->rest == address->rest);
    StreamAddress moved = *address;
    moved.host = "127.0.0.1";
    const std::optional<StreamAddress> typed = StreamAddress::parse(moved.text());
    FUZZ_CHECK(typed && typed->host == "127.0.0.1" && typed->port == address->port && typed->rest == address->rest);
    return 0;
}

// Any bytes as a WS-Discovery answer to the Probe "urn:uuid:fuzz": each
// camera read has an http address with a host and a port in range, and no
// more cameras are read than are kept.
#include "FuzzCheck.h"

#include "CameraDiscovery.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string answer(reinterpret_cast<const char*>(data), size);
    for (const FoundCamera& camera : probeMatches(answer, "urn:uuid:fuzz")) {
        FUZZ_CHECK(camera.address.rfind("http://", 0) == 0);
        FUZZ_CHECK(!camera.host.empty());
        FUZZ_CHECK(camera.port >= 1 && camera.port <= 65535);
    }
    FUZZ_CHECK(probeMatches(answer, "urn:uuid:fuzz").size() <= CameraDiscovery::MaximumCameras);
    return 0;
}

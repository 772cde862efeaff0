// The device's configuration reply of any shape scanned for its preset
// names. A block it cannot read fails with Failure; a reply without the
// marker leaves the names as they were.
#include "FuzzCheck.h"

#include "Failure.h"
#include "PresetBlockScanner.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string reply(reinterpret_cast<const char*>(data), size);
    std::array<std::string, 20> names;
    names.fill("unchanged");
    const std::array<std::string, 20> before = names;
    try {
        scanPresetBlock(reply, names);
    } catch (const Failure&) {
        return 0;
    }
    if (reply.find("<presets>") == std::string::npos)
        FUZZ_CHECK(names == before);
    // A name is the rest of one line: it never holds a line break of the block.
    for (const std::string& name : names)
        FUZZ_CHECK(name.find("\r\n") == std::string::npos);
    return 0;
}

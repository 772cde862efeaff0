// MotionAlarmTo of any shape read as HOST:PORT: either a target whose port
// is a number from 1 to 65535 and whose host is not empty, or a Failure that
// names the setting; a target written back reads the same.
#include "FuzzCheck.h"

#include "AlarmLine.h"
#include "Failure.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    AlarmTarget target;
    try {
        target = AlarmTarget::parse(text);
    } catch (const Failure& failure) {
        FUZZ_CHECK(std::string(failure.what()).starts_with("MotionAlarmTo \""));
        return 0;
    }
    FUZZ_CHECK(!target.host.empty());
    FUZZ_CHECK(!target.port.empty() && target.port.size() <= 5);
    const int port = std::stoi(target.port);
    FUZZ_CHECK(port >= 1 && port <= 65535);
    const bool v6 = target.host.find(':') != std::string::npos;
    const AlarmTarget again = AlarmTarget::parse((v6 ? "[" + target.host + "]" : target.host) + ":" + target.port);
    FUZZ_CHECK(again.host == target.host && again.port == target.port);
    return 0;
}

// Fault schedules and fault requests of any shape, as camsim reads them
// from a file at its start and from a request's query: either a list of
// faults each within its bounds, or std::invalid_argument naming the line.
#include "FuzzCheck.h"

#include "FaultSchedule.h"

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

namespace {

constexpr int Cameras = 4;

void checkRequest(const FaultRequest& request)
{
    FUZZ_CHECK(request.camera >= 0 && request.camera < Cameras);
    FUZZ_CHECK(request.seconds >= 1 && request.seconds <= LongestFaultSeconds);
    FUZZ_CHECK(request.kind != FaultKind::ClockJump || request.values.count("by") == 1);
    FUZZ_CHECK(request.kind != FaultKind::EventStorm || request.values.count("rate") == 1);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    try {
        for (const PlannedFault& planned : readFaultSchedule(text, Cameras)) {
            checkRequest(planned.request);
            FUZZ_CHECK(planned.at >= 0 && planned.at <= LatestPlannedSecond);
            FUZZ_CHECK(planned.every == 0 || planned.every > planned.request.seconds);
        }
    } catch (const std::invalid_argument& error) {
        FUZZ_CHECK(std::string(error.what()).rfind("fault schedule line ", 0) == 0);
    }
    try {
        checkRequest(readFaultQuery(text, 0, Cameras));
    } catch (const std::invalid_argument&) {
    }
    return 0;
}

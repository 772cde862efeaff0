// Requests of any shape read by jobsim, as its HTTP handler hands them over:
// the input holds up to eight requests, split at NUL bytes (which no XML
// text holds), answered in turn by one simulator so a later request sees the
// state an earlier one left. jobsim never fails on a request, and every reply
// is a message the console can load.
#include "FuzzCheck.h"

#include "JobSimulator.h"
#include "JobsimOptions.h"
#include "PresetStore.h"
#include "RequestLog.h"

#include "Failure.h"
#include "MessageDocument.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    JobsimOptions options;
    options.refusals = {{"SetVideo", "W"}, {"GoPreset", "M"}};
    PresetStore presets(""); // in memory
    RequestLog log("/dev/null"); // writes every line, so the JSON is composed too
    JobSimulator simulator(options, presets, log);

    std::string_view rest(reinterpret_cast<const char*>(data), size);
    for (int request = 0; request < 8 && !rest.empty(); ++request) {
        const std::size_t end = rest.find('\0');
        const std::string text(rest.substr(0, end));
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);

        const std::string reply = simulator.answer(text);
        MessageDocument read;
        try {
            read.LoadXml(reply);
        } catch (const Failure& failure) {
            std::fprintf(stderr, "unreadable reply: %s\n%s\n", failure.what(), reply.c_str());
            FUZZ_CHECK(!"jobsim answered with a reply the console cannot load");
        }
        FUZZ_CHECK(!reply.empty());
    }
    return 0;
}

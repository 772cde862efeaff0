// Any file given to camsim verdict as camsim's log, and any as its truth:
// read, judged and written as text and JUnit, or refused with its place.
// Never a crash; a log that is read gives every client and camera one result
// per rule, and well-formed JUnit XML, with and without the truth.
#include "FuzzCheck.h"

#include "CamsimLogFile.h"
#include "RecorderRules.h"
#include "VerdictReport.h"

#include <pugixml.hpp>

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

// A verdict holds one result per rule for each client and camera, FAILED
// ones with their lines, and is written as well-formed JUnit XML.
void checkVerdicts(const std::vector<ClientVerdict>& verdicts)
{
    for (const ClientVerdict& verdict : verdicts) {
        FUZZ_CHECK(verdict.results.size() == recorderRules().size());
        for (const RuleResult& result : verdict.results)
            FUZZ_CHECK((result.outcome == Outcome::Failed) == !result.lines.empty());
    }
    std::ostringstream plain, junit;
    writeVerdictText(plain, verdicts);
    writeVerdictJunit(junit, verdicts);
    pugi::xml_document document;
    const std::string xml = junit.str();
    FUZZ_CHECK(document.load_buffer(xml.data(), xml.size()));
    std::size_t suites = 0;
    for (const pugi::xml_node suite : document.child("testsuites").children("testsuite")) {
        (void)suite;
        ++suites;
    }
    FUZZ_CHECK(suites == verdicts.size());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // A log, then after a NUL a truth file; with no NUL, the same bytes as both.
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t split = input.find('\0');
    const std::string_view text = input.substr(0, split);
    const std::string_view truthText = split == std::string_view::npos ? input : input.substr(split + 1);
    std::vector<FaultSpan> faults;
    bool truthRead = true;
    try {
        faults = readCamsimTruth(truthText, "fuzz.truth");
        for (const FaultSpan& fault : faults)
            FUZZ_CHECK(fault.endMs >= fault.startMs && fault.camera >= 1 && fault.line >= 1);
    } catch (const LogInputError& error) {
        FUZZ_CHECK(std::string_view(error.what()).substr(0, 11) == "fuzz.truth:");
        truthRead = false;
    }
    std::vector<LogRecord> records;
    try {
        records = readCamsimLog(text, "fuzz.log");
    } catch (const LogInputError& error) {
        FUZZ_CHECK(std::string_view(error.what()).substr(0, 9) == "fuzz.log:");
        return 0;
    }
    checkVerdicts(judgeRecorders(records, RuleLimits{}));
    if (truthRead)
        checkVerdicts(judgeRecorders(records, RuleLimits{}, &faults));
    return 0;
}

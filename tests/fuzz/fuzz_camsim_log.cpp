// Any file given to camsim verdict as camsim's log: read, judged and written
// as text and JUnit, or refused with its place. Never a crash; a log that is
// read gives every client and camera one result per rule, and well-formed
// JUnit XML.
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

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::vector<LogRecord> records;
    try {
        records = readCamsimLog(text, "fuzz.log");
    } catch (const LogInputError& error) {
        FUZZ_CHECK(std::string_view(error.what()).substr(0, 9) == "fuzz.log:");
        return 0;
    }
    const std::vector<ClientVerdict> verdicts = judgeRecorders(records, RuleLimits{});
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
    return 0;
}

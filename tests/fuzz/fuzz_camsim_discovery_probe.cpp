// Datagrams of any shape read by camsim's WS-Discovery responder as
// Probes. It never fails on one: it answers nothing, or one well-formed
// ProbeMatches per camera at most, each relating to the probe.
#include "FuzzCheck.h"

#include "CamsimLog.h"
#include "DiscoveryResponder.h"

#include <pugixml.hpp>

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static CamsimLog log("/dev/null");
    // On a loopback port the system picks, announcing to nobody: nothing is
    // sent, the answers are only returned.
    static DiscoveryResponder responder(
        DiscoveryResponder::Settings{"127.0.0.1", 0, ""},
        {{"urn:uuid:00000000-0000-4000-8000-000000000001", {"onvif://www.onvif.org/name/Camera%201"}, 8080, ""},
         {"urn:uuid:00000000-0000-4000-8000-000000000002", {"onvif://www.onvif.org/name/Camera%202"}, 8081, ""}},
        log);
    const auto answers = responder.answer(std::string_view(reinterpret_cast<const char*>(data), size), "127.0.0.1");
    FUZZ_CHECK(answers.size() <= 2);
    for (const std::string& answer : answers) {
        pugi::xml_document document;
        FUZZ_CHECK(document.load_buffer(answer.data(), answer.size()));
        FUZZ_CHECK(document.child("env:Envelope").child("env:Body").child("wsd:ProbeMatches"));
    }
    return 0;
}

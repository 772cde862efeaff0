// Requests a camera cannot use: each gets a SOAP fault, never a crash, and
// the camera goes on answering. The camera takes the token only, so a
// request it cannot read gets the reader's fault rather than a Digest
// challenge.
#include "CamsimProcess.h"
#include "OnvifRequest.h"

#include <gtest/gtest.h>

namespace {

// Only the start tag, with the s prefix alone declared. Cases append the rest themselves, so one
// can stop short of the closing tags ("truncated") or leave out the Body ("no_body").
const std::string Envelope = "<s:Envelope xmlns:s=\"http://www.w3.org/2003/05/soap-envelope\">";

struct Case {
    // Becomes the last part of the test's name, so it must be unique and hold only letters, digits
    // and underscores, as GoogleTest demands.
    const char* name;
    std::string path;
    // Sent byte for byte when signIn is false; otherwise it is just the operation that goes inside
    // the Body.
    std::string body;
    bool signIn; // wrap `body` in an envelope with valid credentials
    int status;
    // The expected subcode. Left empty, the answer need not be XML at all and the status alone is
    // checked, as for "too_large".
    std::string fault;
};

// The cases share one camera process, started before the first and ended after the last. A request
// that brings it down therefore also spoils the cases after it, so look at the first failure.
class CamsimMalformedSoap : public testing::TestWithParam<Case> {
protected:
    static void SetUpTestSuite() { camsim = new CamsimProcess(1, {"--auth", "token"}); }
    static void TearDownTestSuite() { delete camsim; }
    static inline CamsimProcess* camsim = nullptr;
};

TEST_P(CamsimMalformedSoap, GetsAFault)
{
    const Case& c = GetParam();
    // The default credentials give a digest token with a fresh nonce. A signed case thus gets past
    // the login and its fault comes from the operation's own arguments, while an unsigned one is
    // sent without any token.
    const std::string body = c.signIn ? envelope(securityHeader({}), c.body) : c.body;
    const SoapReply reply = postSoap(camsim->onvifPort(), c.path, body);
    EXPECT_EQ(reply.status, c.status) << reply.body;
    if (!c.fault.empty()) {
        EXPECT_TRUE(reply.wellFormed) << reply.body;
        EXPECT_EQ(reply.faultSubcode(), c.fault) << reply.body;
    }
    // Sent after each case to the same process. A camera that died leaves the status at 0, since
    // httpCall returns an untouched reply when no answer comes, so this check fails even if the
    // first answer looked right.
    const SoapReply clock = onvifCall(camsim->onvifPort(), DeviceService, "<tds:GetSystemDateAndTime/>");
    EXPECT_EQ(clock.status, 200) << "the camera stopped answering";
}

// Nested entities: c is ten times b, b is ten times a, and a is ten letters, so the single &c;
// would grow to 10 * 10 * 10 = 1000 characters. The expected answer is a refusal as unreadable,
// not an expanded GetProfiles. It is built from Envelope, which must stay defined above it.
const std::string Laughs = "<?xml version=\"1.0\"?><!DOCTYPE s:Envelope [<!ENTITY a \"aaaaaaaaaa\">"
                           "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\"><!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">]>"
    + Envelope + "<s:Body><GetProfiles>&c;</GetProfiles></s:Body></s:Envelope>";

// Unsigned cases test the reader, signed ones the checks of each operation. "binary" passes its
// length because the text starts with a zero byte and would otherwise end up empty; the 8 counts
// seven written bytes and the literal's closing zero. "too_large" carries 100000 letters in
// otherwise sound XML, so size alone is at fault. The position, speed and velocity cases each
// spoil one value or leave one out and keep the profile "main" valid, so that the subcode points
// at that argument.
INSTANTIATE_TEST_SUITE_P(
    Bodies, CamsimMalformedSoap,
    testing::Values(
        Case{"empty", DeviceService, "", false, 400, "ter:WellFormed"},
        Case{"not_xml", DeviceService, "GET / HTTP/1.0", false, 400, "ter:WellFormed"},
        Case{"binary", MediaService, std::string("\0\x01\xff\xfe<\0>", 8), false, 400, "ter:WellFormed"},
        Case{"truncated", MediaService, Envelope + "<s:Body><GetProfiles/>", false, 400, "ter:WellFormed"},
        Case{"not_an_envelope", MediaService, "<GetProfiles/>", false, 400, "ter:WellFormed"},
        Case{"no_body", MediaService, Envelope + "<s:Header/></s:Envelope>", false, 400, "ter:WellFormed"},
        Case{"empty_body", MediaService, Envelope + "<s:Body> </s:Body></s:Envelope>", false, 400, "ter:WellFormed"},
        Case{"two_operations", MediaService, Envelope + "<s:Body><GetProfiles/><GetVideoSources/></s:Body></s:Envelope>",
             false, 400, "ter:WellFormed"},
        Case{"entity_expansion", MediaService, Laughs, false, 400, "ter:WellFormed"},
        Case{"too_large", MediaService, Envelope + "<s:Body><GetProfiles>" + std::string(100000, 'x') + "</GetProfiles></s:Body></s:Envelope>",
             false, 413, ""},
        Case{"position_no_number", PtzService,
             "<tptz:AbsoluteMove><tptz:ProfileToken>main</tptz:ProfileToken><tptz:Position><tt:PanTilt x=\"left\" "
             "y=\"0\"/></tptz:Position></tptz:AbsoluteMove>",
             true, 400, "ter:InvalidPosition"},
        Case{"position_out_of_range", PtzService,
             "<tptz:AbsoluteMove><tptz:ProfileToken>main</tptz:ProfileToken><tptz:Position><tt:Zoom x=\"1.5\"/>"
             "</tptz:Position></tptz:AbsoluteMove>",
             true, 400, "ter:InvalidPosition"},
        Case{"position_missing", PtzService,
             "<tptz:AbsoluteMove><tptz:ProfileToken>main</tptz:ProfileToken></tptz:AbsoluteMove>", true, 400,
             "ter:InvalidPosition"},
        Case{"position_in_another_space", PtzService,
             "<tptz:AbsoluteMove><tptz:ProfileToken>main</tptz:ProfileToken><tptz:Position><tt:PanTilt x=\"0\" y=\"0\" "
             "space=\"http://www.onvif.org/ver10/tptz/PanTiltSpaces/SphericalPositionSpaceDegrees\"/></tptz:Position>"
             "</tptz:AbsoluteMove>",
             true, 400, "ter:SpaceNotSupported"},
        Case{"speed_zero", PtzService,
             "<tptz:RelativeMove><tptz:ProfileToken>main</tptz:ProfileToken><tptz:Translation><tt:Zoom x=\"0.1\"/>"
             "</tptz:Translation><tptz:Speed><tt:Zoom x=\"0\"/></tptz:Speed></tptz:RelativeMove>",
             true, 400, "ter:InvalidSpeed"},
        Case{"velocity_too_fast", PtzService,
             "<tptz:ContinuousMove><tptz:ProfileToken>main</tptz:ProfileToken><tptz:Velocity><tt:PanTilt x=\"2\" "
             "y=\"0\"/></tptz:Velocity></tptz:ContinuousMove>",
             true, 400, "ter:InvalidVelocity"},
        Case{"timeout_no_duration", PtzService,
             "<tptz:ContinuousMove><tptz:ProfileToken>main</tptz:ProfileToken><tptz:Velocity><tt:Zoom x=\"0.5\"/>"
             "</tptz:Velocity><tptz:Timeout>soon</tptz:Timeout></tptz:ContinuousMove>",
             true, 400, "ter:InvalidArgs"},
        Case{"no_profile", PtzService, "<tptz:GetStatus/>", true, 400, "ter:NoProfile"},
        Case{"unknown_profile", MediaService,
             "<trt:GetStreamUri><trt:ProfileToken>../main</trt:ProfileToken></trt:GetStreamUri>", true, 400,
             "ter:NoProfile"},
        Case{"services_flag_no_boolean", DeviceService,
             "<tds:GetServices><tds:IncludeCapability>maybe</tds:IncludeCapability></tds:GetServices>", true, 400,
             "ter:InvalidArgs"}),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

} // namespace

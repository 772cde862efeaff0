// Every operation a recorder asks of camsim, each answered in the SOAP
// version it was asked in: the answer's main element is there and its
// values are the camera's own.
#include "CamsimProcess.h"
#include "OnvifRequest.h"

#include <gtest/gtest.h>

#include <functional>
#include <regex>

namespace {

// Each row pairs one request with the check its answer must pass, so adding an operation means
// adding a row to the table below. The factory functions build the common checks and rows with a
// special need bring their own lambda. A check returns its verdict as text instead of asserting,
// so the one parameterized test can send every row in both SOAP versions and compare the result
// with an empty string. All rows of the table run against one camsim process, which the fixture
// starts and stops.
struct Operation {
    const char* name;
    std::string path;
    std::string body;
    // Checks the answer; the failure text when it is wrong, empty when right.
    std::function<std::string(const SoapReply&, const CamsimProcess&)> check;
};

// The text of the first element with this local name equals `expected`.
auto textIs(const std::string& element, const std::string& expected)
{
    // The strings are captured by copy because the arguments are temporaries that are gone long
    // before the test calls the check.
    return [=](const SoapReply& reply, const CamsimProcess&) {
        const std::string found = reply.text(element);
        return found == expected ? "" : element + " is \"" + found + "\", not \"" + expected + "\"";
    };
}

auto textMatches(const std::string& element, const std::string& pattern)
{
    return [=](const SoapReply& reply, const CamsimProcess&) {
        const std::string found = reply.text(element);
        // regex_match needs the whole text to fit, not a part of it: "2031" passes "20[0-9][0-9]",
        // while "20310" does not. A missing part of the value therefore fails too.
        return std::regex_match(found, std::regex(pattern)) ? "" : element + " is \"" + found + "\"";
    };
}

auto attributeIs(const std::string& element, const char* attribute, const std::string& expected)
{
    return [=](const SoapReply& reply, const CamsimProcess&) {
        // pugixml gives a null node or attribute when nothing is found, and the value of that is
        // an empty string. A missing element thus ends as an ordinary failure text and not as a
        // crash, as long as the expected value is not empty.
        const std::string found = reply.find(element).attribute(attribute).value();
        return found == expected ? "" : element + "@" + attribute + " is \"" + found + "\"";
    };
}

auto countIs(const std::string& element, std::size_t expected)
{
    return [=](const SoapReply& reply, const CamsimProcess&) {
        const pugi::xml_node first = reply.find(element);
        std::size_t count = 0;
        // Only siblings under the same parent are counted, by the full name of the first match,
        // prefix included. With two Configurations elements the loop runs twice; when the first is
        // not found, it does not run and the count is 0.
        for (pugi::xml_node node = first; node; node = node.next_sibling(first.name()))
            ++count;
        return count == expected ? "" : element + " " + std::to_string(count) + " times";
    };
}

// An address on this camera's port (or the RTSP port) ending in `tail`.
auto addressIs(const std::string& element, bool rtspPort, const std::string& scheme, const std::string& tail)
{
    return [=](const SoapReply& reply, const CamsimProcess& camsim) {
        const std::string mainUri = camsim.camera(0).mainUri;
        const std::string port = rtspPort ? mainUri.substr(mainUri.rfind(':') + 1, mainUri.find('/', 7) - mainUri.rfind(':') - 1)
                                          : std::to_string(camsim.onvifPort());
        // The scheme is chosen apart from the port, since a stream over HTTP has an http address
        // on the RTSP port, while a snapshot has one on the ONVIF port.
        const std::string expected = scheme + "://127.0.0.1:" + port + tail;
        const std::string found = reply.text(element);
        return found == expected ? "" : element + " is \"" + found + "\", not \"" + expected + "\"";
    };
}

// The prefix picks the media service the request belongs to: "trt" by default, "tr2" for media 2.
// It has to suit the path in the same row.
std::string profileRequest(const char* operation, const char* prefix = "trt")
{
    return std::string("<") + prefix + ":" + operation + "><" + prefix + ":ProfileToken>main</" + prefix
        + ":ProfileToken></" + prefix + ":" + operation + ">";
}

// In this service the transport sits inside a StreamSetup and the stream is always asked as
// RTP-Unicast, so only the protocol varies: UDP, RTSP or HTTP.
std::string streamUri(const char* protocol)
{
    return std::string("<trt:GetStreamUri><trt:StreamSetup><tt:Stream>RTP-Unicast</tt:Stream><tt:Transport>"
                       "<tt:Protocol>")
        + protocol + "</tt:Protocol></tt:Transport></trt:StreamSetup><trt:ProfileToken>main</trt:ProfileToken>"
                     "</trt:GetStreamUri>";
}

// Media 2 has no StreamSetup: one Protocol word such as "RtspOverHttp" says it all. It asks for
// the sub profile, so the rows using it expect an address ending in "/camera1/sub".
std::string stream2Uri(const char* protocol)
{
    return std::string("<tr2:GetStreamUri><tr2:Protocol>") + protocol
        + "</tr2:Protocol><tr2:ProfileToken>sub</tr2:ProfileToken></tr2:GetStreamUri>";
}

// This must stay above the table. Both are built at run time before main, in the order they stand
// in the file, and the imaging rows join this string into their bodies.
const std::string Source = "<timg:VideoSourceToken>video_source</timg:VideoSourceToken>";

const Operation Operations[] = {
    {"GetSystemDateAndTime", DeviceService, "<tds:GetSystemDateAndTime/>", textMatches("Year", "20[0-9][0-9]")},
    {"GetCapabilities", DeviceService, "<tds:GetCapabilities><tds:Category>All</tds:Category></tds:GetCapabilities>",
     [](const SoapReply& reply, const CamsimProcess& camsim) {
         // Unlike the search by local name, child_value compares the name as written, so the "tt:"
         // prefix has to be in the answer exactly so. A missing XAddr gives an empty string, which
         // then shows up in the failure text.
         const std::string events = reply.find("Events").child_value("tt:XAddr");
         const std::string imaging = reply.find("Imaging").child_value("tt:XAddr");
         const std::string base = "http://127.0.0.1:" + std::to_string(camsim.onvifPort());
         return events == base + EventService && imaging == base + ImagingService
                    && reply.text("WSPullPointSupport") == "true"
                ? ""
                : "Events at \"" + events + "\", Imaging at \"" + imaging + "\"";
     }},
    {"GetServiceCapabilities of the device", DeviceService, "<tds:GetServiceCapabilities/>",
     attributeIs("Security", "HttpDigest", "true")},
    {"GetDeviceInformation", DeviceService, "<tds:GetDeviceInformation/>",
     textMatches("SerialNumber", "CS-[0-9A-F]{12}")},
    {"GetScopes", DeviceService, "<tds:GetScopes/>",
     [](const SoapReply& reply, const CamsimProcess&) {
         std::vector<std::string> scopes;
         // The answer has one Scopes element for each scope, side by side, so all of them are
         // gathered first. The wanted scopes may then come in any order and among others.
         for (pugi::xml_node node = reply.find("Scopes"); node; node = node.next_sibling(node.name()))
             scopes.push_back(node.child_value("tt:ScopeItem"));
         for (const std::string wanted :
              {"onvif://www.onvif.org/Profile/Streaming", "onvif://www.onvif.org/name/Camera%201",
               "onvif://www.onvif.org/hardware/camsim", "onvif://www.onvif.org/location/bench"})
             if (std::find(scopes.begin(), scopes.end(), wanted) == scopes.end())
                 return "no scope " + wanted;
         // A plain "" would not compile here: the return above gives a std::string, and a lambda
         // without a stated return type needs the same type from each return.
         return std::string();
     }},
    {"GetNetworkInterfaces", DeviceService, "<tds:GetNetworkInterfaces/>",
     textMatches("HwAddress", "[0-9a-f][26ae](:[0-9a-f]{2}){5}")},
    {"GetHostname", DeviceService, "<tds:GetHostname/>", textIs("Name", "camsim-1")},
    {"GetDNS", DeviceService, "<tds:GetDNS/>", textIs("FromDHCP", "false")},
    {"GetNTP", DeviceService, "<tds:GetNTP/>", textIs("FromDHCP", "false")},
    {"GetWsdlUrl", DeviceService, "<tds:GetWsdlUrl/>", textMatches("WsdlUrl", "http://.+")},
    {"GetEndpointReference", DeviceService, "<tds:GetEndpointReference/>",
     textMatches("GUID", "urn:uuid:[0-9a-f]{8}-[0-9a-f]{4}-5[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")},
    {"GetProfile", MediaService, profileRequest("GetProfile"), attributeIs("Profile", "token", "main")},
    {"GetVideoSourceConfigurations", MediaService, "<trt:GetVideoSourceConfigurations/>",
     textIs("SourceToken", "video_source")},
    {"GetVideoEncoderConfigurations", MediaService, "<trt:GetVideoEncoderConfigurations/>",
     countIs("Configurations", 2)},
    {"GetVideoEncoderConfigurationOptions", MediaService,
     "<trt:GetVideoEncoderConfigurationOptions><trt:ConfigurationToken>encoder_sub</trt:ConfigurationToken>"
     "</trt:GetVideoEncoderConfigurationOptions>",
     [](const SoapReply& reply, const CamsimProcess&) {
         const pugi::xml_node size = reply.find("ResolutionsAvailable");
         // child_value returns a const char*, so one side of each comparison is made a
         // std::string. Comparing with a bare literal would compare pointers, not text. The size
         // 352 by 240 is the sub stream's, which shows that the configuration token was heeded.
         return reply.find("QualityRange").child_value("tt:Max") == std::string("10")
                    && size.child_value("tt:Width") == std::string("352")
                    && size.child_value("tt:Height") == std::string("240")
                ? ""
                : "the options are not the sub stream's";
     }},
    {"GetSnapshotUri", MediaService, profileRequest("GetSnapshotUri"),
     addressIs("Uri", false, "http", "/camsim/snapshot/main")},
    {"GetStreamUri over UDP", MediaService, streamUri("UDP"), addressIs("Uri", true, "rtsp", "/camera1/main")},
    {"GetStreamUri over RTSP", MediaService, streamUri("RTSP"), addressIs("Uri", true, "rtsp", "/camera1/main")},
    {"GetStreamUri over HTTP", MediaService, streamUri("HTTP"), addressIs("Uri", true, "http", "/camera1/main")},
    {"GetServiceCapabilities of media", MediaService, "<trt:GetServiceCapabilities/>",
     attributeIs("Capabilities", "SnapshotUri", "true")},
    {"GetProfiles of media 2", Media2Service, "<tr2:GetProfiles><tr2:Type>All</tr2:Type></tr2:GetProfiles>",
     [](const SoapReply& reply, const CamsimProcess&) {
         const pugi::xml_node encoder = reply.find("VideoEncoder");
         // Each find takes the first match in the whole answer, so these values belong to the
         // first profile only if main comes first. PTZ just has to be there; its content is left
         // to the PTZ rows.
         return reply.find("Profiles").attribute("token").value() == std::string("main")
                    && encoder.child_value("tt:Encoding") == std::string("H264")
                    && encoder.child("tt:Resolution").child_value("tt:Width") == std::string("640")
                    && reply.find("PTZ")
                ? ""
                : "the first profile is not the main stream with its configurations";
     }},
    {"GetStreamUri of media 2", Media2Service, stream2Uri("RtspUnicast"),
     addressIs("Uri", true, "rtsp", "/camera1/sub")},
    {"GetStreamUri of media 2 over HTTP", Media2Service, stream2Uri("RtspOverHttp"),
     addressIs("Uri", true, "http", "/camera1/sub")},
    {"GetSnapshotUri of media 2", Media2Service, profileRequest("GetSnapshotUri", "tr2"),
     addressIs("Uri", false, "http", "/camsim/snapshot/main")},
    {"GetServiceCapabilities of media 2", Media2Service, "<tr2:GetServiceCapabilities/>",
     attributeIs("StreamingCapabilities", "RTSPStreaming", "true")},
    {"GetImagingSettings", ImagingService, "<timg:GetImagingSettings>" + Source + "</timg:GetImagingSettings>",
     textIs("Contrast", "50")},
    {"GetOptions of imaging", ImagingService, "<timg:GetOptions>" + Source + "</timg:GetOptions>",
     [](const SoapReply& reply, const CamsimProcess&) {
         return reply.find("Sharpness").child_value("tt:Max") == std::string("100") ? "" : "no Sharpness range";
     }},
    {"GetConfigurations", PtzService, "<tptz:GetConfigurations/>",
     attributeIs("PTZConfiguration", "token", "ptz_config")},
    {"GetConfiguration", PtzService,
     "<tptz:GetConfiguration><tptz:PTZConfigurationToken>ptz_config</tptz:PTZConfigurationToken>"
     "</tptz:GetConfiguration>",
     textIs("NodeToken", "ptz_node")},
    {"GetConfigurationOptions", PtzService,
     "<tptz:GetConfigurationOptions><tptz:ConfigurationToken>ptz_config</tptz:ConfigurationToken>"
     "</tptz:GetConfigurationOptions>",
     [](const SoapReply& reply, const CamsimProcess&) {
         // The camera may offer several translation spaces, so the siblings are walked until the
         // field-of-view one turns up. Only then is PTZTimeout looked for, so the failure text
         // tells which of the two is absent.
         for (pugi::xml_node node = reply.find("RelativePanTiltTranslationSpace"); node;
              node = node.next_sibling(node.name()))
             if (node.child_value("tt:URI")
                 == std::string("http://www.onvif.org/ver10/tptz/PanTiltSpaces/TranslationSpaceFov"))
                 return reply.find("PTZTimeout") ? "" : "no PTZTimeout";
         return "no field-of-view translation space";
     }},
    {"GetNode", PtzService, "<tptz:GetNode><tptz:NodeToken>ptz_node</tptz:NodeToken></tptz:GetNode>",
     textIs("HomeSupported", "true")},
    {"GetServiceCapabilities of PTZ", PtzService, "<tptz:GetServiceCapabilities/>",
     attributeIs("Capabilities", "MoveStatus", "true")},
    {"GetEventProperties", EventService, "<tev:GetEventProperties/>",
     [](const SoapReply& reply, const CamsimProcess&) {
         // The two topics are checked by their elements alone; a node that was not found counts as
         // false.
         return reply.find("MotionAlarm") && reply.find("CellMotionDetector") && reply.text("FixedTopicSet") == "true"
             ? ""
             : "the topics are not both there";
     }},
    {"GetServiceCapabilities of events", EventService, "<tev:GetServiceCapabilities/>",
     attributeIs("Capabilities", "MaxPullPoints", "16")},
    {"CreatePullPointSubscription", EventService,
     "<tev:CreatePullPointSubscription><tev:InitialTerminationTime>PT10S</tev:InitialTerminationTime>"
     "</tev:CreatePullPointSubscription>",
     [](const SoapReply& reply, const CamsimProcess& camsim) {
         const std::string address = reply.text("Address");
         const std::string base = "http://127.0.0.1:" + std::to_string(camsim.onvifPort()) + "/onvif/subscription/";
         // rfind with position 0 can match only at the start, so this asks whether the address
         // begins with the base. What follows the last slash is left open, as it names the
         // subscription just made.
         return address.rfind(base, 0) == 0 && !reply.text("TerminationTime").empty() ? "" : "address " + address;
     }},
};

// googletest runs the table as the suite "Recorders/CamsimOperations" and the TEST_F as plain
// "CamsimOperations". Suite set-up runs for each of them, so each has a camsim process of its own,
// and the tests within a suite share its state. The TEST_F has no parameter and must not call
// GetParam.
class CamsimOperations : public testing::TestWithParam<Operation> {
protected:
    static void SetUpTestSuite() { camsim = new CamsimProcess(1); }
    static void TearDownTestSuite() { delete camsim; }
    static inline CamsimProcess* camsim = nullptr;
};

TEST_P(CamsimOperations, AnswerInTheVersionAsked)
{
    const Operation& operation = GetParam();
    for (const bool soap11 : {false, true}) {
        // The security header is made anew for each of the two calls, and goes into the envelope
        // of the version being tried.
        const std::string header = securityHeader({});
        HttpCall call;
        call.path = operation.path;
        call.body = soap11 ? envelope11(header, operation.body) : envelope(header, operation.body);
        call.contentType = soap11 ? "text/xml; charset=utf-8" : "application/soap+xml; charset=utf-8";
        const SoapReply reply = httpCall(camsim->onvifPort(), call);
        const char* version = soap11 ? "SOAP 1.1" : "SOAP 1.2";
        // An ASSERT leaves the test at once, as the lines below read the parsed answer. If the
        // SOAP 1.2 round fails here, the 1.1 round is not tried.
        ASSERT_EQ(reply.status, 200) << version << ": " << reply.body;
        // Only the media type is compared, 8 characters for "text/xml" and 20 for
        // "application/soap+xml", so a charset after it does not matter.
        EXPECT_EQ(reply.header("Content-Type").substr(0, soap11 ? 8 : 20),
                  soap11 ? "text/xml" : "application/soap+xml")
            << version;
        // The namespace tells the SOAP version. It is read as a plain attribute, so the answer has
        // to declare it on its root element under the prefix "env".
        EXPECT_EQ(reply.document->document_element().attribute("xmlns:env").value(),
                  std::string(soap11 ? "http://schemas.xmlsoap.org/soap/envelope/"
                                     : "http://www.w3.org/2003/05/soap-envelope"))
            << version;
        // Comparing with "" instead of testing for emptiness makes googletest print the check's
        // own failure text.
        EXPECT_EQ(operation.check(reply, *camsim), "") << version;
    }
}

INSTANTIATE_TEST_SUITE_P(Recorders, CamsimOperations, testing::ValuesIn(Operations),
                         [](const testing::TestParamInfo<Operation>& info) {
                             std::string name = info.param.name;
                             // googletest allows only letters, digits and underscores in these
                             // names, so "GetStreamUri of media 2" becomes
                             // "GetStreamUri_of_media_2". Names have to differ after this change
                             // too. The cast is needed because isalnum is undefined for a negative
                             // char.
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             return name;
                         });

// Imaging values are kept within 0 and 100, all or nothing.
TEST_F(CamsimOperations, ImagingSettingsAreKept)
{
    // Sends only the values it is given, so a request can leave some out. The last call of the
    // test uses it to put all four back to 50, the value the table expects of Contrast.
    const auto set = [](const std::string& values) {
        return onvifCall(camsim->onvifPort(), ImagingService,
                         "<timg:SetImagingSettings>" + Source + "<timg:ImagingSettings>" + values
                             + "</timg:ImagingSettings></timg:SetImagingSettings>");
    };
    const auto settings = [] {
        return onvifCall(camsim->onvifPort(), ImagingService,
                         "<timg:GetImagingSettings>" + Source + "</timg:GetImagingSettings>");
    };
    // Takes in both ends of the range, 0 and 100, and a fraction, which has to come back unrounded
    // as "12.5".
    ASSERT_EQ(set("<tt:Brightness>80</tt:Brightness><tt:ColorSaturation>12.5</tt:ColorSaturation>"
                  "<tt:Contrast>0</tt:Contrast><tt:Sharpness>100</tt:Sharpness>")
                  .status,
              200);
    const SoapReply now = settings();
    EXPECT_EQ(now.text("Brightness"), "80");
    EXPECT_EQ(now.text("ColorSaturation"), "12.5");
    EXPECT_EQ(now.text("Contrast"), "0");
    EXPECT_EQ(now.text("Sharpness"), "100");
    // One value just above the range, one just below it, and one pair where a valid Brightness of
    // 10 comes before a Sharpness that is no number.
    for (const char* refused : {"<tt:Brightness>101</tt:Brightness>", "<tt:Contrast>-1</tt:Contrast>",
                                "<tt:Brightness>10</tt:Brightness><tt:Sharpness>bright</tt:Sharpness>"})
        EXPECT_EQ(set(refused).faultSubcode(), "ter:SettingsInvalid") << refused;
    // Still 80 means that neither the 101 nor the valid 10 of the refused pair was stored.
    EXPECT_EQ(settings().text("Brightness"), "80") << "a refused request changed a value";
    // An unknown video source has its own fault, different from that for a bad value.
    EXPECT_EQ(onvifCall(camsim->onvifPort(), ImagingService,
                        "<timg:GetImagingSettings><timg:VideoSourceToken>other</timg:VideoSourceToken>"
                        "</timg:GetImagingSettings>")
                  .faultSubcode(),
              "ter:NoSource");
    set("<tt:Brightness>50</tt:Brightness><tt:ColorSaturation>50</tt:ColorSaturation><tt:Contrast>50</tt:Contrast>"
        "<tt:Sharpness>50</tt:Sharpness>");
}

} // namespace

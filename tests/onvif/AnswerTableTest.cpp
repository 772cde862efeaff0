// Answers as cameras write them, from a scripted loopback camera: other
// namespace prefixes, default namespaces, SOAP 1.1 and 1.2 faults, missing,
// extra and broken elements, huge bodies. Each row says what the call gives
// or how it fails.
#include "CameraAnswers.h"
#include "NumberText.h"
#include "OnvifAnswer.h"
#include "OnvifClient.h"
#include "RawServer.h"
#include "SoapEnvelope.h"
#include "SoapRequest.h" // camsim's reading of a request

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace {

using Cause = OnvifFailure::Cause;

// Puts a list of profiles into one line, so that a row can compare it as a string:
// token|name|width x height|encoder token|PTZ, with "; " between profiles. A profile without an
// encoder shows 0x0 and an empty token. A PTZ configuration without a node token still counts as
// PTZ and leaves "ptz " with a blank at the end, as in "p0|cam|800x600|e0|ptz ".
std::string words(const std::vector<OnvifProfile>& profiles)
{
    std::string text;
    for (const OnvifProfile& p : profiles)
        text += (text.empty() ? "" : "; ") + p.token + "|" + p.name + "|" + std::to_string(p.width) + "x"
            + std::to_string(p.height) + "|" + p.encoderToken + "|" + (p.hasPtz ? "ptz " + p.ptzNodeToken : "no ptz");
    return text;
}

// "device=… media=…", the services the camera has.
std::string words(const OnvifServices& services)
{
    std::string text;
    // The pairs hold pointers into services, so no address is copied. Their order fixes the order
    // of the text, whatever order the camera listed its services in, and expected results must
    // follow it. Services with an empty address are left out.
    for (const auto& [name, address] : {std::pair{"device", &services.device}, {"media", &services.media},
                                        {"media2", &services.media2}, {"ptz", &services.ptz},
                                        {"events", &services.events}})
        if (!address->empty())
            text += (text.empty() ? "" : " ") + std::string(name) + "=" + *address;
    return text;
}

// Joins tokens with ", ", and gives "" for an empty list.
std::string words(const std::vector<std::string>& tokens)
{
    std::string text;
    for (const std::string& token : tokens)
        text += (text.empty() ? "" : ", ") + token;
    return text;
}

// gSOAP's way: SOAP-ENV and numbered prefixes, vendor extensions.
const std::string GsoapProfiles =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<SOAP-ENV:Envelope "
    "xmlns:SOAP-ENV=\"http://www.w3.org/2003/05/soap-envelope\" xmlns:ns2=\"http://www.onvif.org/ver10/media/wsdl\" "
    "xmlns:ns3=\"http://www.onvif.org/ver10/schema\" xmlns:v=\"urn:vendor\"><SOAP-ENV:Header/><SOAP-ENV:Body>"
    "<ns2:GetProfilesResponse><ns2:Profiles token=\"Profile_1\" fixed=\"true\"><ns3:Name>mainStream</ns3:Name>"
    "<ns3:VideoSourceConfiguration token=\"VideoSourceToken\"><ns3:Name>src</ns3:Name></ns3:VideoSourceConfiguration>"
    "<ns3:VideoEncoderConfiguration token=\"VideoEncoderToken_1\"><ns3:Name>enc</ns3:Name>"
    "<ns3:Encoding>H264</ns3:Encoding><ns3:Resolution><ns3:Width>1920</ns3:Width><ns3:Height>1080</ns3:Height>"
    "</ns3:Resolution><ns3:Quality>5</ns3:Quality></ns3:VideoEncoderConfiguration>"
    "<ns3:PTZConfiguration token=\"PTZToken\"><ns3:Name>PTZ</ns3:Name><ns3:NodeToken>PTZNODETOKEN</ns3:NodeToken>"
    "</ns3:PTZConfiguration><ns3:Extension><v:Anything deep=\"1\"><v:More/></v:Anything></ns3:Extension>"
    "</ns2:Profiles><ns2:Profiles token=\"Profile_2\"><ns3:Name>subStream</ns3:Name>"
    "<ns3:VideoEncoderConfiguration token=\"VideoEncoderToken_2\"><ns3:Resolution><ns3:Width>640</ns3:Width>"
    "<ns3:Height>360</ns3:Height></ns3:Resolution></ns3:VideoEncoderConfiguration></ns2:Profiles>"
    "<v:Unknown>ignored</v:Unknown></ns2:GetProfilesResponse></SOAP-ENV:Body></SOAP-ENV:Envelope>";

// Default namespaces throughout, no prefix at all.
const std::string DefaultNamespaceProfiles =
    "<Envelope xmlns=\"http://www.w3.org/2003/05/soap-envelope\"><Body>"
    "<GetProfilesResponse xmlns=\"http://www.onvif.org/ver10/media/wsdl\"><Profiles token=\"p0\">"
    "<Name xmlns=\"http://www.onvif.org/ver10/schema\">cam</Name>"
    "<VideoEncoderConfiguration xmlns=\"http://www.onvif.org/ver10/schema\" token=\"e0\"><Resolution><Width>800"
    "</Width><Height>600</Height></Resolution></VideoEncoderConfiguration>"
    "<PTZConfiguration xmlns=\"http://www.onvif.org/ver10/schema\" token=\"z\"/></Profiles>"
    "</GetProfilesResponse></Body></Envelope>";

// Uses the SOAP 1.1 envelope namespace, and Name inherits the media namespace instead of the
// schema one. The name must be read all the same; with neither encoder nor PTZ the profile reads
// as "only|one|0x0||no ptz".
const std::string Soap11Profiles =
    "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body>"
    "<GetProfilesResponse xmlns=\"http://www.onvif.org/ver10/media/wsdl\"><Profiles token=\"only\"><Name>one</Name>"
    "</Profiles></GetProfilesResponse></s:Body></s:Envelope>";

// Uses one text for both token and name, so a profile "main" reads as "main|main". The trt and tt
// prefixes are not declared here and have to come from the envelope around it.
std::string profile(const std::string& token, const std::string& inside)
{
    return "<trt:Profiles token=\"" + token + "\"><tt:Name>" + token + "</tt:Name>" + inside + "</trt:Profiles>";
}

// "main" moves through node_b and "sub" has no PTZ configuration. The relative move rows depend on
// both facts.
const std::string TwoProfilesOnePtz = ok("<trt:GetProfilesResponse>"
                                         + profile("main", "<tt:PTZConfiguration token=\"c\"><tt:NodeToken>node_b"
                                                           "</tt:NodeToken></tt:PTZConfiguration>")
                                         + profile("sub", "") + "</trt:GetProfilesResponse>");

// Answers GetNodes with two nodes. node_a offers the generic relative space every time, while
// node_b offers what the caller passes. Profile "main" belongs to node_b, so a client that looked
// at the first node, or at the nodes together, would say yes where the answer is no.
std::string nodes(const std::string& relativeSpace)
{
    // Builds one PTZ node, with its token doubling as its name and the given spaces as its
    // supported ones.
    const auto node = [](const std::string& token, const std::string& spaces) {
        return "<tptz:PTZNode token=\"" + token + "\"><tt:Name>" + token + "</tt:Name><tt:SupportedPTZSpaces>"
            + spaces + "</tt:SupportedPTZSpaces><tt:HomeSupported>true</tt:HomeSupported></tptz:PTZNode>";
    };
    // Both nodes support absolute moves in the generic space, so an absolute space must not be
    // taken for a relative one.
    const std::string absolute = "<tt:AbsolutePanTiltPositionSpace><tt:URI>http://www.onvif.org/ver10/tptz/"
                                 "PanTiltSpaces/PositionGenericSpace</tt:URI></tt:AbsolutePanTiltPositionSpace>";
    return ok("<tptz:GetNodesResponse>"
              + node("node_a", absolute + "<tt:RelativePanTiltTranslationSpace><tt:URI>http://www.onvif.org/ver10/"
                                          "tptz/PanTiltSpaces/TranslationGenericSpace</tt:URI>"
                                          "</tt:RelativePanTiltTranslationSpace>")
              + node("node_b", absolute + relativeSpace) + "</tptz:GetNodesResponse>");
}

// Takes the whole Uri element and not just the address, so a row can also leave it out, blank it
// or wrap it in CDATA. InvalidAfterConnect keeps MediaUri from being empty when the Uri is
// missing.
std::string streamUri(const std::string& uri)
{
    return ok("<trt:GetStreamUriResponse><trt:MediaUri>" + uri
              + "<tt:InvalidAfterConnect>false</tt:InvalidAfterConnect></trt:MediaUri></trt:GetStreamUriResponse>");
}

// The time is a fixed and valid 12:00:00, so whether the clock reads depends on the date elements
// alone.
std::string clockWith(const std::string& date)
{
    return ok("<tds:GetSystemDateAndTimeResponse><tds:SystemDateAndTime><tt:UTCDateTime><tt:Time><tt:Hour>12"
              "</tt:Hour><tt:Minute>0</tt:Minute><tt:Second>0</tt:Second></tt:Time><tt:Date>"
              + date + "</tt:Date></tt:UTCDateTime></tds:SystemDateAndTime></tds:GetSystemDateAndTimeResponse>");
}

// Puts the quality in as text, so a row can give blanks around the number or something that is no
// number.
std::string encoder(const std::string& quality)
{
    return ok("<trt:GetVideoEncoderConfigurationResponse><trt:Configuration token=\"enc0\"><tt:Name>main</tt:Name>"
              "<tt:UseCount>1</tt:UseCount><tt:Encoding>H264</tt:Encoding><tt:Resolution><tt:Width>1280</tt:Width>"
              "<tt:Height>720</tt:Height></tt:Resolution><tt:Quality>"
              + quality + "</tt:Quality></trt:Configuration></trt:GetVideoEncoderConfigurationResponse>");
}

// GetProfiles grown past `bytes` by a vendor extension of many elements.
std::string paddedProfiles(std::size_t bytes)
{
    std::string padding;
    // Stops at the first size that is not below the bound, so the padding alone reaches it and the
    // rest of the answer goes beyond. Passing the client's own maximum therefore gives an answer
    // that is too large.
    while (padding.size() < bytes)
        padding += "<v:Tuning v:level=\"7\">lens-correction-table-entry</v:Tuning>";
    // The profile comes before the padding, which belongs to an unknown namespace and must be
    // skipped without changing the result.
    return ok("<trt:GetProfilesResponse xmlns:v=\"urn:vendor\">" + profile("main", "")
              + "<v:Extension>" + padding + "</v:Extension></trt:GetProfilesResponse>");
}

// Elements nested `depth` deep inside an unknown extension.
std::string deeplyNested(std::size_t depth)
{
    // The closing tags are identical, so appending them in step with the opening ones still gives
    // proper nesting.
    std::string open, close;
    for (std::size_t i = 0; i < depth; ++i) {
        open += "<x>";
        close += "</x>";
    }
    // The nested elements sit inside the profile itself, so a reader that recursed once for each
    // level would need a stack as deep as the nesting. One row uses 100000 levels.
    return ok("<trt:GetProfilesResponse>" + profile("main", open + close) + "</trt:GetProfilesResponse>");
}

// Comes with status 400 and not 401, so the client has to recognise the refusal by the code in the
// fault.
const std::string NotAuthorised = httpAnswer(
    "400 Bad Request", fault12("env:Sender", "ter:NotAuthorized", "Sender not authorized"));
// As the first answer to a services call, this sends the client on to GetCapabilities.
const std::string ActionNotSupported = httpAnswer(
    "500 Internal Server Error", fault12("env:Receiver", "ter:ActionNotSupported", "Optional action not implemented"));

// One case of the table: what the camera sends, what is called, and what must come of it.
struct Row {
    std::string name;
    // Used up in order, so a call that makes two requests needs two entries here.
    std::vector<std::string> answers;                // HTTP answers, one a connection
    // Takes the client by reference, because synchronizeClock leaves its outcome in the client and
    // the row reads it back from there.
    std::function<std::string(OnvifClient&)> call;  // the result in words
    // A result has to match this whole, while a failure text only has to contain it, since that
    // text also holds a port that changes from run to run.
    std::string expected;                            // the result, or a piece of the failure text
    std::optional<Cause> cause = {};                 // set when the call fails
};

const auto profiles = [](OnvifClient& client) { return words(client.profiles()); };
const auto services = [](OnvifClient& client) { return words(client.services()); };
// "main" is merely the token sent along; the scripted answer does not depend on it.
const auto mainStream = [](OnvifClient& client) { return client.streamUri("main"); };
// Where the clock offset came from: a clock that does not read leaves it to
// the HTTP Date, which these answers lack.
const auto clockRead = [](OnvifClient& client) {
    // A clock that does not read is not reported as a failure: the rows with bad dates expect "not
    // read" and name no cause.
    client.synchronizeClock();
    return std::string(client.clockSource() == OnvifClient::ClockSource::Camera ? "read" : "not read");
};
const auto relativeSupport = [](const std::string& token) {
    // The token is captured by value, because the inner function is stored in a row and runs long
    // after the outer call has returned.
    return [token](OnvifClient& client) { return std::string(client.supportsRelativeMove(token) ? "yes" : "no"); };
};

// Builds the table, grouped by the kind of answer. A row without a cause expects a result, and one
// with a cause expects that failure. Names become test names, so they must be unique and hold only
// letters and digits. To add a case for a call that makes several requests, list the answers in
// the order in which the client asks: profiles before nodes for a relative move, services before
// capabilities.
std::vector<Row> rows()
{
    // Some rows hang on a detail. 2024 is a leap year, so 29 February reads and the 30th does not.
    // A reason of 5000 characters is cut to 200 and "...". A refused or empty GetServices answer
    // leads on to GetCapabilities, but a fault for missing authorisation stays the result,
    // although a second answer is ready. A profile without PTZ needs one answer, because no nodes
    // are asked for. A StreamUri loses the blanks around it, and its escaped "&amp;" comes back as
    // "&".
    return {
        // Profiles
        {"ProfilesWithGsoapPrefixes", {httpAnswer("200 OK", GsoapProfiles)}, profiles,
         "Profile_1|mainStream|1920x1080|VideoEncoderToken_1|ptz PTZNODETOKEN; "
         "Profile_2|subStream|640x360|VideoEncoderToken_2|no ptz"},
        {"ProfilesInDefaultNamespaces", {httpAnswer("200 OK", DefaultNamespaceProfiles)}, profiles,
         "p0|cam|800x600|e0|ptz "},
        {"ProfilesInASoap11Envelope", {httpAnswer("200 OK", Soap11Profiles)}, profiles, "only|one|0x0||no ptz"},
        {"NoProfilesAtAll", {ok("<trt:GetProfilesResponse/>")}, profiles, ""},
        {"ProfileWithoutToken", {ok("<trt:GetProfilesResponse><trt:Profiles/></trt:GetProfilesResponse>")}, profiles,
         "malformed answer: Profiles without a token", Cause::Malformed},
        {"ProfileWidthNoNumber",
         {ok("<trt:GetProfilesResponse>"
             + profile("main", "<tt:VideoEncoderConfiguration token=\"e\"><tt:Resolution><tt:Width>wide</tt:Width>"
                               "<tt:Height>1</tt:Height></tt:Resolution></tt:VideoEncoderConfiguration>")
             + "</trt:GetProfilesResponse>")},
         profiles, "malformed answer: Width \"wide\" is no number", Cause::Malformed},
        {"ProfilesAnsweredWithAnotherOperation", {streamUri("<tt:Uri>rtsp://127.0.0.1/x</tt:Uri>")}, profiles,
         "malformed answer: no GetProfilesResponse in the Body", Cause::Malformed},
        {"ProfilesWithinTheBound", {paddedProfiles(3 * 1024 * 1024)}, profiles, "main|main|0x0||no ptz"},
        {"ProfilesOverTheBound", {paddedProfiles(onvif::MaximumAnswerBytes)}, profiles,
         "the answer is too large (", Cause::TooLarge},
        {"ProfilesWithDeeplyNestedExtensions", {deeplyNested(100000)}, profiles, "main|main|0x0||no ptz"},

        // Stream addresses
        {"StreamUriInCdataWithBlanks",
         {streamUri("<tt:Uri>\n  <![CDATA[rtsp://127.0.0.1:554/live?a=1&b=2]]>\n</tt:Uri>")}, mainStream,
         "rtsp://127.0.0.1:554/live?a=1&b=2"},
        {"StreamUriEscaped", {streamUri("<tt:Uri>rtsp://127.0.0.1/s?a=1&amp;b=2</tt:Uri>")}, mainStream,
         "rtsp://127.0.0.1/s?a=1&b=2"},
        {"StreamUriEmpty", {streamUri("<tt:Uri> </tt:Uri>")}, mainStream, "no stream address",
         Cause::NoStreamAddress},
        {"StreamUriMissing", {streamUri("")}, mainStream, "no stream address", Cause::NoStreamAddress},
        {"StreamUriOfNoProfile",
         {httpAnswer("400 Bad Request",
                     soap12("<env:Fault><env:Code><env:Value>env:Sender</env:Value><env:Subcode><env:Value>"
                            "ter:InvalidArgVal</env:Value><env:Subcode><env:Value>ter:NoProfile</env:Value>"
                            "</env:Subcode></env:Subcode></env:Code><env:Reason><env:Text xml:lang=\"en\">"
                            "the profile does not exist</env:Text></env:Reason></env:Fault>"))},
         mainStream,
         "no such profile (SOAP fault env:Sender / ter:InvalidArgVal / ter:NoProfile: the profile does not exist)",
         Cause::NoSuchProfile},

        // Faults and HTTP statuses
        {"NotAuthorisedFault", {NotAuthorised}, profiles,
         "failed: not authorised (SOAP fault env:Sender / ter:NotAuthorized: Sender not authorized)",
         Cause::NotAuthorised},
        {"FaultWithStatus200", {httpAnswer("200 OK", fault12("env:Receiver", "ter:Action", "busy"))}, profiles,
         "failed: SOAP fault env:Receiver / ter:Action: busy", Cause::Fault},
        {"Soap11Fault",
         {httpAnswer("500 Internal Server Error",
                     "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\"><SOAP-ENV:Body>"
                     "<SOAP-ENV:Fault><faultcode>SOAP-ENV:Client</faultcode><faultstring>Method not implemented"
                     "</faultstring><detail/></SOAP-ENV:Fault></SOAP-ENV:Body></SOAP-ENV:Envelope>")},
         profiles, "failed: SOAP fault SOAP-ENV:Client: Method not implemented", Cause::Fault},
        {"Soap11AuthenticationFault",
         {httpAnswer("500 Internal Server Error",
                     "<S:Envelope xmlns:S=\"http://schemas.xmlsoap.org/soap/envelope/\" xmlns:wsse=\"urn:wsse\">"
                     "<S:Body><S:Fault><faultcode>wsse:FailedAuthentication</faultcode><faultstring>The security "
                     "token could not be authenticated</faultstring></S:Fault></S:Body></S:Envelope>")},
         profiles, "not authorised (SOAP fault wsse:FailedAuthentication: The security token", Cause::NotAuthorised},
        {"FaultWithoutCode", {httpAnswer("500 Internal Server Error", soap12("<env:Fault/>"))}, profiles,
         "SOAP fault without a code", Cause::Fault},
        {"FaultWithALongReason",
         {httpAnswer("500 Internal Server Error", fault12("env:Receiver", "ter:Action", std::string(5000, 'r')))},
         profiles, "ter:Action: " + std::string(200, 'r') + "...", Cause::Fault},
        {"Status401WithoutBody", {"HTTP/1.1 401 Unauthorized\r\nContent-Length: 0\r\nConnection: close\r\n\r\n"},
         profiles, "not authorised (HTTP status 401 without a SOAP fault, naming no login scheme)",
         Cause::NotAuthorised},
        {"Status500WithHtml", {httpAnswer("500 Internal Server Error", "<html><body>Oops</body></html>")}, profiles,
         "failed: HTTP status 500 without a SOAP fault", Cause::HttpStatus},
        {"Status404WithText", {httpAnswer("404 Not Found", "no such path")}, profiles,
         "HTTP status 404 without a SOAP fault", Cause::HttpStatus},

        // Broken bodies
        {"NotXml", {httpAnswer("200 OK", "ok")}, profiles, "malformed answer: no XML (", Cause::Malformed},
        {"EmptyBody", {httpAnswer("200 OK", "")}, profiles, "malformed answer: the body is empty", Cause::Malformed},
        {"CutInHalf", {httpAnswer("200 OK", GsoapProfiles.substr(0, GsoapProfiles.size() / 2))}, profiles,
         "malformed answer: no XML (", Cause::Malformed},
        {"XmlButNoEnvelope", {httpAnswer("200 OK", "<GetProfilesResponse/>")}, profiles,
         "malformed answer: no SOAP Envelope with a Body", Cause::Malformed},
        {"CommandWithoutItsResponse", {ok("")}, [](OnvifClient& client) {
             // The command has no result of its own, so an empty string stands for success. The
             // answer here is an envelope with nothing in its Body, which must not pass for a
             // confirmation, so this call has to throw.
             client.gotoHome("main");
             return std::string();
         },
         "malformed answer: no GotoHomePositionResponse in the Body", Cause::Malformed},

        // The clock
        {"ClockRead", {clockWith("<tt:Year>2024</tt:Year><tt:Month>2</tt:Month><tt:Day>29</tt:Day>")}, clockRead, "read"},
        {"ClockWithoutUtc",
         {ok("<tds:GetSystemDateAndTimeResponse><tds:SystemDateAndTime><tt:LocalDateTime/></tds:SystemDateAndTime>"
             "</tds:GetSystemDateAndTimeResponse>")},
         clockRead, "not read"},
        {"ClockOnTheThirtiethOfFebruary", {clockWith("<tt:Year>2024</tt:Year><tt:Month>2</tt:Month><tt:Day>30</tt:Day>")},
         clockRead, "not read"},
        {"ClockInAFarYear", {clockWith("<tt:Year>99999</tt:Year><tt:Month>1</tt:Month><tt:Day>1</tt:Day>")}, clockRead,
         "not read"},
        {"ClockWithoutDay", {clockWith("<tt:Year>2024</tt:Year><tt:Month>1</tt:Month>")}, clockRead, "not read"},

        // Services
        {"ServicesListed",
         {ok("<tds:GetServicesResponse><tds:Service><tds:Namespace>http://www.onvif.org/ver10/device/wsdl"
             "</tds:Namespace><tds:XAddr>http://127.0.0.1/onvif/device_service</tds:XAddr><tds:Version><tt:Major>2"
             "</tt:Major></tds:Version></tds:Service><tds:Service><tds:Namespace>http://www.onvif.org/ver10/media/wsdl"
             "</tds:Namespace><tds:XAddr> http://127.0.0.1/onvif/Media </tds:XAddr></tds:Service><tds:Service>"
             "<tds:Namespace>http://www.onvif.org/ver10/events/wsdl</tds:Namespace><tds:XAddr>http://127.0.0.1/ev"
             "</tds:XAddr></tds:Service></tds:GetServicesResponse>")},
         services, "device=http://127.0.0.1/onvif/device_service media=http://127.0.0.1/onvif/Media "
                   "events=http://127.0.0.1/ev"},
        {"ServicesRefusedThenCapabilities",
         {ActionNotSupported,
          ok("<tds:GetCapabilitiesResponse><tds:Capabilities><tt:Device><tt:XAddr>http://127.0.0.1/d</tt:XAddr>"
             "</tt:Device><tt:Media><tt:XAddr>http://127.0.0.1/m</tt:XAddr></tt:Media><tt:PTZ><tt:XAddr>"
             "http://127.0.0.1/p</tt:XAddr></tt:PTZ></tds:Capabilities></tds:GetCapabilitiesResponse>")},
         services, "device=http://127.0.0.1/d media=http://127.0.0.1/m ptz=http://127.0.0.1/p"},
        {"ServicesAnsweredWithStatus400ThenCapabilities",
         {httpAnswer("400 Bad Request", ""),
          ok("<tds:GetCapabilitiesResponse><tds:Capabilities><tt:Media><tt:XAddr>/media</tt:XAddr></tt:Media>"
             "</tds:Capabilities></tds:GetCapabilitiesResponse>")},
         services, "media=/media"},
        {"ServicesNotAuthorisedStaysSo", {NotAuthorised, ok("<tds:GetCapabilitiesResponse/>")}, services,
         "ONVIF GetServices at 127.0.0.1:", Cause::NotAuthorised},
        {"ServicesOnlyOfTheSecondMedia",
         {ok("<tds:GetServicesResponse><tds:Service><tds:Namespace>http://www.onvif.org/ver20/media/wsdl"
             "</tds:Namespace><tds:XAddr>http://127.0.0.1/media2</tds:XAddr></tds:Service></tds:GetServicesResponse>")},
         services, "media2=http://127.0.0.1/media2"},
        {"ServicesWithoutMedia",
         {ok("<tds:GetServicesResponse><tds:Service><tds:Namespace>http://www.onvif.org/ver10/events/wsdl"
             "</tds:Namespace><tds:XAddr>http://127.0.0.1/ev</tds:XAddr></tds:Service></tds:GetServicesResponse>")},
         services, "malformed answer: no media service", Cause::Malformed},
        {"CapabilitiesWithEvents",
         {ActionNotSupported,
          ok("<tds:GetCapabilitiesResponse><tds:Capabilities><tt:Events><tt:XAddr>http://127.0.0.1/e</tt:XAddr>"
             "<tt:WSPullPointSupport>true</tt:WSPullPointSupport></tt:Events><tt:Media><tt:XAddr>http://127.0.0.1/m"
             "</tt:XAddr></tt:Media></tds:Capabilities></tds:GetCapabilitiesResponse>")},
         services, "media=http://127.0.0.1/m events=http://127.0.0.1/e"},
        {"ServicesWithABlankInAnAddress",
         {ok("<tds:GetServicesResponse><tds:Service><tds:Namespace>http://www.onvif.org/ver10/media/wsdl"
             "</tds:Namespace><tds:XAddr>http://127.0.0.1/a b</tds:XAddr></tds:Service></tds:GetServicesResponse>")},
         services, "malformed answer: the service address \"http://127.0.0.1/a b\" is no URL", Cause::Malformed},
        {"ServicesWithAnAddressThatIsNone",
         {ok("<tds:GetServicesResponse><tds:Service><tds:Namespace>http://www.onvif.org/ver10/media/wsdl"
             "</tds:Namespace><tds:XAddr>media</tds:XAddr></tds:Service></tds:GetServicesResponse>")},
         services, "malformed answer: the service address \"media\" is no URL", Cause::Malformed},

        // Encoder configuration
        {"EncoderConfigurationRead", {encoder(" 4.5 ")}, [](OnvifClient& client) {
             // Joins the fields read from the configuration into one line. The quality arrives as
             // " 4.5 " and must come out as 4.5, which shows that blanks around a number are
             // accepted.
             const OnvifEncoderConfiguration c = client.encoderConfiguration("enc0");
             return c.token + " " + c.name + " " + c.encoding + " " + std::to_string(c.width) + "x"
                 + std::to_string(c.height) + " " + shortestText(c.quality);
         },
         "enc0 main H264 1280x720 4.5"},
        {"EncoderQualityNoNumber", {encoder("high")},
         [](OnvifClient& client) { return client.encoderConfiguration("enc0").token; },
         "malformed answer: Quality \"high\" is no number", Cause::Malformed},
        {"EncoderQualityMissing",
         {ok("<trt:GetVideoEncoderConfigurationResponse><trt:Configuration token=\"e\"/>"
             "</trt:GetVideoEncoderConfigurationResponse>")},
         [](OnvifClient& client) { return client.encoderConfiguration("e").token; },
         "malformed answer: no Quality in Configuration", Cause::Malformed},

        // PTZ
        {"RelativeMoveInTheGenericSpace",
         {TwoProfilesOnePtz,
          nodes("<tt:RelativePanTiltTranslationSpace><tt:URI>http://www.onvif.org/ver10/tptz/PanTiltSpaces/"
                "TranslationGenericSpace</tt:URI></tt:RelativePanTiltTranslationSpace>")},
         relativeSupport("main"), "yes"},
        {"RelativeMoveOnlyInAnotherNodesSpace", {TwoProfilesOnePtz, nodes("")}, relativeSupport("main"), "no"},
        {"RelativeMoveOnlyInADegreeSpace",
         {TwoProfilesOnePtz,
          nodes("<tt:RelativePanTiltTranslationSpace><tt:URI>http://www.onvif.org/ver10/tptz/PanTiltSpaces/"
                "TranslationSpaceFov</tt:URI></tt:RelativePanTiltTranslationSpace>")},
         relativeSupport("main"), "no"},
        {"RelativeMoveOfAProfileWithoutPtz", {TwoProfilesOnePtz}, relativeSupport("sub"), "no"},
        {"RelativeMoveOfNoProfile", {TwoProfilesOnePtz}, relativeSupport("nope"),
         "failed: no such profile \"nope\" (the camera has main, sub)", Cause::NoSuchProfile},
        {"RelativeMoveOfANodeNotListed", {TwoProfilesOnePtz, ok("<tptz:GetNodesResponse/>")}, relativeSupport("main"),
         "malformed answer: no PTZNode \"node_b\" in GetNodesResponse", Cause::Malformed},
        {"PresetToursListed",
         {ok("<tptz:GetPresetToursResponse><tptz:PresetTour token=\"t1\"><tt:Name>a</tt:Name></tptz:PresetTour>"
             "<tptz:Other/><tptz:PresetTour token=\"t2\"/></tptz:GetPresetToursResponse>")},
         [](OnvifClient& client) { return words(client.presetTours("main")); }, "t1, t2"},
        {"PresetTourWithoutToken",
         {ok("<tptz:GetPresetToursResponse><tptz:PresetTour/></tptz:GetPresetToursResponse>")},
         [](OnvifClient& client) { return words(client.presetTours("main")); },
         "malformed answer: PresetTour without a token", Cause::Malformed},
    };
}

class Answers : public testing::TestWithParam<Row> {};

TEST_P(Answers, GiveTheirResultOrFailure)
{
    // The reference points at the parameter that GoogleTest keeps for the whole test, so nothing
    // is copied.
    const Row& row = GetParam();
    // Comes before the client, which needs the port the server was given.
    RawServer camera(row.answers);
    OnvifClient client({"127.0.0.1", camera.port(), "root", "wren"});
    try {
        // The call either returns, and then the row must not name a cause, or it throws an
        // OnvifFailure, and then the row must name one. An exception of another type is not caught
        // here and fails the test.
        const std::string result = row.call(client);
        // Prints the result as well, so a failure that did not happen shows what came instead.
        EXPECT_FALSE(row.cause) << "no failure; the result: " << result;
        EXPECT_EQ(result, row.expected);
    } catch (const OnvifFailure& failure) {
        const std::string text = failure.what();
        // Has to end the test when the row names no cause, because the next line dereferences the
        // optional.
        ASSERT_TRUE(row.cause) << text;
        // The cause is checked apart from the text, since callers can branch on it; two rows may
        // share words and still differ in cause.
        EXPECT_EQ(failure.cause(), *row.cause) << text;
        EXPECT_NE(text.find(row.expected), std::string::npos) << text;
        EXPECT_EQ(text.find("ONVIF "), 0u) << text;
        EXPECT_NE(text.find(" at 127.0.0.1:" + std::to_string(camera.port()) + " failed: "), std::string::npos)
            << text;
    }
}

// The row's name becomes the end of the test's name, so one case can be picked out with a filter.
INSTANTIATE_TEST_SUITE_P(FromCameras, Answers, testing::ValuesIn(rows()),
                         [](const testing::TestParamInfo<Row>& info) { return info.param.name; });

// A configuration read in default namespaces with a vendor's element goes
// back whole: the vendor's element in its own namespace, only Quality new.
TEST(EncoderConfiguration, GoesBackWholeWithTheNewQuality)
{
    // The first answer is the configuration, the second the empty confirmation of the change. The
    // media namespace is declared on the response element and the vendor prefix on the Envelope,
    // both outside Configuration. Cut out on its own, Configuration would lose them, so the client
    // must carry them along.
    RawServer camera({httpAnswer("200 OK",
                                      "<Envelope xmlns=\"http://www.w3.org/2003/05/soap-envelope\" "
                                      "xmlns:v=\"urn:vendor\"><Body><GetVideoEncoderConfigurationResponse "
                                      "xmlns=\"http://www.onvif.org/ver10/media/wsdl\"><Configuration token=\"enc0\" "
                                      "GuaranteedFrameRate=\"false\"><Name xmlns=\"http://www.onvif.org/ver10/schema\">"
                                      "main</Name><Quality xmlns=\"http://www.onvif.org/ver10/schema\">4</Quality>"
                                      "<v:Bitrate>2048</v:Bitrate></Configuration>"
                                      "</GetVideoEncoderConfigurationResponse></Body></Envelope>"),
                           ok("<trt:SetVideoEncoderConfigurationResponse/>")});
    OnvifClient client({"127.0.0.1", camera.port(), "root", "wren"});
    // The argument is evaluated first, so the read goes out before the write. The configuration is
    // handed over as it was read, because the camera gets it back whole.
    client.setEncoderQuality(client.encoderConfiguration("enc0"), 7.25);

    // Request 0 was the read and request 1 is the change; at() throws if the client sent just one.
    const std::string sent = camera.requests().at(1);
    // Skips the headers up to and including the empty line, since only the body is XML. The parsed
    // request is kept in a variable because pugi nodes are mere handles into a document that has
    // to stay alive.
    const SoapRequest request = readSoapRequest(sent.substr(sent.find("\r\n\r\n") + 4));
    const pugi::xml_node configuration = child(request.operation, "Configuration");
    // Each element's namespace, as the camera will resolve it.
    const auto space = [](pugi::xml_node node) {
        const std::string name = node.name();
        // The prefix decides which attribute declares the namespace: a name such as "tt:Quality"
        // needs "xmlns:tt", and a plain "Quality" needs "xmlns".
        const auto colon = name.find(':');
        const std::string declaration = colon == std::string::npos ? "xmlns" : "xmlns:" + name.substr(0, colon);
        // Climbs from the element outwards, so the nearest declaration wins, as XML scoping
        // demands. The node was passed by value, so the caller's handle does not move, and the
        // loop ends when the parent is null.
        for (; node; node = node.parent())
            if (const pugi::xml_attribute found = node.attribute(declaration.c_str()))
                return std::string(found.value());
        // Nothing on the way up declares the prefix; the comparisons below then fail on the empty
        // string.
        return std::string();
    };
    // Compares namespaces and not prefixes, so the client is free to choose its own prefixes.
    EXPECT_EQ(space(configuration), "http://www.onvif.org/ver10/media/wsdl");
    EXPECT_STREQ(configuration.attribute("token").value(), "enc0");
    // An attribute the test never asks the client about must still travel back with the
    // configuration.
    EXPECT_STREQ(configuration.attribute("GuaranteedFrameRate").value(), "false");
    EXPECT_EQ(text(child(configuration, "Name")), "main");
    EXPECT_EQ(space(child(configuration, "Quality")), "http://www.onvif.org/ver10/schema");
    // The one value that changes, from 4 to 7.25. The new number is exact in binary, so its text
    // has no rounding digits.
    EXPECT_EQ(text(child(configuration, "Quality")), "7.25");
    // The vendor's element has to keep both its own namespace and its value, even though it is
    // none of the ONVIF elements.
    EXPECT_EQ(space(child(configuration, "Bitrate")), "urn:vendor");
    EXPECT_EQ(text(child(configuration, "Bitrate")), "2048");
    // Looked up in the operation itself, so it has to stand beside Configuration and not inside
    // it.
    EXPECT_EQ(text(child(request.operation, "ForcePersistence")), "true");
}

} // namespace

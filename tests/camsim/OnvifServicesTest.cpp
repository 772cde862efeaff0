// The device and media services of a running camsim, as a client reads them.
#include "CamsimProcess.h"
#include "OnvifRequest.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>

namespace {

// Two cameras, so every answer is checked to be the asked camera's own.
class OnvifServices : public testing::Test {
protected:
    // One process serves the whole suite, so a setting changed by one test is still there for the
    // next.
    static void SetUpTestSuite() { camsim = new CamsimProcess(2); }
    static void TearDownTestSuite() { delete camsim; }
    static inline CamsimProcess* camsim = nullptr;

    // Returns the address on success and the fault's subcode otherwise, so a single comparison can
    // check either outcome. An unexpected fault then shows up by name in the failure message.
    static std::string streamUri(int camera, const std::string& profile, const std::string& protocol = "RTSP",
                                 const std::string& stream = "RTP-Unicast")
    {
        const SoapReply reply = onvifCall(camsim->onvifPort(camera), MediaService,
                                          "<trt:GetStreamUri><trt:StreamSetup><tt:Stream>" + stream
                                              + "</tt:Stream><tt:Transport><tt:Protocol>" + protocol
                                              + "</tt:Protocol></tt:Transport></trt:StreamSetup><trt:ProfileToken>"
                                              + profile + "</trt:ProfileToken></trt:GetStreamUri>");
        return reply.status == 200 ? reply.text("Uri") : reply.faultSubcode();
    }
    // Asks the first camera only, as does setEncoderConfiguration, so a value written by one can
    // be read back with the other.
    static SoapReply encoderConfiguration(const std::string& token)
    {
        return onvifCall(camsim->onvifPort(), MediaService,
                         "<trt:GetVideoEncoderConfiguration><trt:ConfigurationToken>" + token
                             + "</trt:ConfigurationToken></trt:GetVideoEncoderConfiguration>");
    }
    // `inside` is raw XML and may hold just the elements a case is about, for instance a Quality
    // without Encoding or Resolution.
    static SoapReply setEncoderConfiguration(const std::string& token, const std::string& inside)
    {
        return onvifCall(camsim->onvifPort(), MediaService,
                         "<trt:SetVideoEncoderConfiguration><trt:Configuration token=\"" + token + "\">" + inside
                             + "</trt:Configuration><trt:ForcePersistence>true</trt:ForcePersistence>"
                               "</trt:SetVideoEncoderConfiguration>");
    }
};

TEST_F(OnvifServices, TellsTheTimeWithoutCredentials)
{
    const SoapReply reply =
        onvifCall(camsim->onvifPort(), DeviceService, "<tds:GetSystemDateAndTime/>", Credentials::none());
    // Must stop the test: on a fault the texts below would be empty and std::stoi would throw.
    ASSERT_EQ(reply.status, 200) << reply.body;
    std::tm told{};
    // std::tm counts years from 1900 and months from 0, so 2024 and 3 become 124 and 2.
    told.tm_year = std::stoi(reply.text("Year")) - 1900;
    told.tm_mon = std::stoi(reply.text("Month")) - 1;
    told.tm_mday = std::stoi(reply.text("Day"));
    told.tm_hour = std::stoi(reply.text("Hour"));
    told.tm_min = std::stoi(reply.text("Minute"));
    told.tm_sec = std::stoi(reply.text("Second"));
    // timegm reads the fields as UTC whatever the machine's time zone. Five seconds either way
    // leave room for a slow answer.
    EXPECT_LE(std::abs(timegm(&told) - std::time(nullptr)), 5);
}

TEST_F(OnvifServices, ServiceAddressesAreTheCamerasOwn)
{
    for (int camera = 0; camera < 2; ++camera) {
        // The port differs between the cameras, so an address pointing at the other one does not
        // compare equal.
        const std::string base = "http://127.0.0.1:" + std::to_string(camsim->onvifPort(camera));
        const SoapReply capabilities =
            onvifCall(camsim->onvifPort(camera), DeviceService, "<tds:GetCapabilities><tds:Category>All"
                                                                "</tds:Category></tds:GetCapabilities>");
        // find ignores prefixes but child_value does not, so these checks also depend on the
        // answer using the tt prefix.
        EXPECT_EQ(capabilities.find("Device").child_value("tt:XAddr"), base + DeviceService);
        EXPECT_EQ(capabilities.find("Media").child_value("tt:XAddr"), base + MediaService);
        EXPECT_EQ(capabilities.find("PTZ").child_value("tt:XAddr"), base + PtzService);
        EXPECT_EQ(capabilities.text("RTPMulticast"), "false");

        const SoapReply services = onvifCall(camsim->onvifPort(camera), DeviceService,
                                             "<tds:GetServices><tds:IncludeCapability>true</tds:IncludeCapability>"
                                             "</tds:GetServices>");
        // Keyed by namespace, so the order of the services does not matter, while a missing or
        // additional one makes the comparison fail.
        std::map<std::string, std::string> addresses;
        for (const pugi::xml_node& service : services.find("GetServicesResponse").children())
            addresses[service.child_value("tds:Namespace")] = service.child_value("tds:XAddr");
        EXPECT_EQ(addresses, (std::map<std::string, std::string>{
                                 {"http://www.onvif.org/ver10/device/wsdl", base + DeviceService},
                                 {"http://www.onvif.org/ver10/media/wsdl", base + MediaService},
                                 {"http://www.onvif.org/ver20/media/wsdl", base + Media2Service},
                                 {"http://www.onvif.org/ver20/ptz/wsdl", base + PtzService},
                                 {"http://www.onvif.org/ver20/imaging/wsdl", base + ImagingService},
                                 {"http://www.onvif.org/ver10/events/wsdl", base + EventService}}));
    }
    // A category the camera does not have must give a fault, not an empty list.
    EXPECT_EQ(onvifCall(camsim->onvifPort(), DeviceService,
                        "<tds:GetCapabilities><tds:Category>Analytics</tds:Category></tds:GetCapabilities>")
                  .faultSubcode(),
              "ter:NoSuchService");
}

TEST_F(OnvifServices, IdentifiesEachCamera)
{
    const SoapReply first = onvifCall(camsim->onvifPort(0), DeviceService, "<tds:GetDeviceInformation/>");
    const SoapReply second = onvifCall(camsim->onvifPort(1), DeviceService, "<tds:GetDeviceInformation/>");
    EXPECT_EQ(first.text("Model"), "camsim");
    // rfind starting at position 0 can only match there, so a result of 0 means the serial number
    // begins with "CS-".
    EXPECT_EQ(first.text("SerialNumber").rfind("CS-", 0), 0u) << first.text("SerialNumber");
    // Both cameras come from one process, so the serial number is what tells them apart for a
    // client.
    EXPECT_NE(first.text("SerialNumber"), second.text("SerialNumber"));
}

TEST_F(OnvifServices, ListsBothProfilesEachWithPtz)
{
    const SoapReply reply = onvifCall(camsim->onvifPort(), MediaService, "<trt:GetProfiles/>");
    ASSERT_EQ(reply.status, 200) << reply.body;
    // Values are kept as the text received, so "25" must come as just that and a missing element
    // shows as an empty string. The defaulted comparison is what EXPECT_EQ needs to compare the
    // vectors below.
    struct Seen {
        std::string token, width, height, fps, ptzNode, source;
        bool operator==(const Seen&) const = default;
    };
    std::vector<Seen> seen;
    // Only direct children are visited, one per profile, and by their prefixed names; find would
    // return the first match for both profiles.
    for (const pugi::xml_node& profile : reply.find("GetProfilesResponse").children()) {
        const pugi::xml_node encoder = profile.child("tt:VideoEncoderConfiguration");
        seen.push_back({profile.attribute("token").value(), encoder.child("tt:Resolution").child_value("tt:Width"),
                        encoder.child("tt:Resolution").child_value("tt:Height"),
                        encoder.child("tt:RateControl").child_value("tt:FrameRateLimit"),
                        profile.child("tt:PTZConfiguration").child_value("tt:NodeToken"),
                        profile.child("tt:VideoSourceConfiguration").child_value("tt:SourceToken")});
    }
    // The order counts: main must come before sub. Both share the node and the video source, as
    // they are two streams of one picture and one head.
    EXPECT_EQ(seen, (std::vector<Seen>{{"main", "640", "480", "25", "ptz_node", "video_source"},
                                       {"sub", "352", "240", "15", "ptz_node", "video_source"}}));
    const SoapReply sources = onvifCall(camsim->onvifPort(), MediaService, "<trt:GetVideoSources/>");
    // attribute().value() is a plain char pointer; the std::string makes this compare the text and
    // not two addresses.
    EXPECT_EQ(sources.find("VideoSources").attribute("token").value(), std::string("video_source"));
}

TEST_F(OnvifServices, StreamAddressesAreWhereCamsimStreams)
{
    for (int camera = 0; camera < 2; ++camera) {
        // The expected addresses come from what the process reported for each camera, not from a
        // pattern rebuilt here.
        EXPECT_EQ(streamUri(camera, "main"), camsim->camera(camera).mainUri);
        EXPECT_EQ(streamUri(camera, "sub"), camsim->camera(camera).subUri);
        // Asking for UDP must give the same address as RTSP.
        EXPECT_EQ(streamUri(camera, "sub", "UDP"), camsim->camera(camera).subUri);
    }
    EXPECT_EQ(streamUri(0, "third"), "ter:NoProfile");
    // Spoils the stream type and leaves the protocol good; the next line does the reverse, so each
    // field is shown to be checked by itself.
    EXPECT_EQ(streamUri(0, "main", "RTSP", "RTP-Multicast"), "ter:InvalidStreamSetup");
    EXPECT_EQ(streamUri(0, "main", "Multicast"), "ter:InvalidStreamSetup");
}

// The quality sets the bit rate; what cannot change is refused, not ignored.
TEST_F(OnvifServices, EncoderQualitySetsTheBitRate)
{
    // Expects the starting values, so no other test of this suite may change encoder_sub, as the
    // process is shared.
    const SoapReply before = encoderConfiguration("encoder_sub");
    EXPECT_EQ(before.text("Quality"), "6");
    EXPECT_EQ(before.text("BitrateLimit"), "360");
    EXPECT_EQ(before.text("Encoding"), "H264");

    // Sends the encoding and size the profile already has along with a new quality: repeating
    // current values is accepted, and only a different one is refused below.
    EXPECT_EQ(setEncoderConfiguration("encoder_sub", "<tt:Encoding>H264</tt:Encoding><tt:Resolution><tt:Width>352"
                                                     "</tt:Width><tt:Height>240</tt:Height></tt:Resolution>"
                                                     "<tt:Quality>2.5</tt:Quality>")
                  .status,
              200);
    const SoapReply after = encoderConfiguration("encoder_sub");
    EXPECT_EQ(after.text("Quality"), "2.5");
    // Both readings fit 60 for each point of quality: 6 * 60 = 360 before and 2.5 * 60 = 150 now.
    EXPECT_EQ(after.text("BitrateLimit"), "150");
    EXPECT_EQ(encoderConfiguration("encoder_main").text("Quality"), "6"); // the other profile keeps its own

    // Each entry has one thing wrong. The sizes and encodings go to encoder_main, whose values
    // have not been touched, and the last names a configuration that does not exist, which has a
    // subcode of its own.
    const struct {
        const char* name;
        std::string token, inside, fault;
    } refused[] = {
        {"quality too high", "encoder_sub", "<tt:Quality>10.5</tt:Quality>", "ter:ConfigModify"},
        {"quality too low", "encoder_sub", "<tt:Quality>0</tt:Quality>", "ter:ConfigModify"},
        {"quality no number", "encoder_sub", "<tt:Quality>best</tt:Quality>", "ter:ConfigModify"},
        {"other resolution", "encoder_main",
         "<tt:Resolution><tt:Width>1280</tt:Width><tt:Height>720</tt:Height></tt:Resolution>", "ter:ConfigModify"},
        {"other encoding", "encoder_main", "<tt:Encoding>JPEG</tt:Encoding>", "ter:ConfigModify"},
        {"unknown configuration", "encoder_third", "<tt:Quality>5</tt:Quality>", "ter:NoConfig"},
    };
    // The name is printed on failure because the loop gives no other hint which entry it was.
    for (const auto& c : refused)
        EXPECT_EQ(setEncoderConfiguration(c.token, c.inside).faultSubcode(), c.fault) << c.name;
    // Still 2.5 after three refused qualities for this profile, so a refusal leaves the earlier
    // setting alone.
    EXPECT_EQ(encoderConfiguration("encoder_sub").text("Quality"), "2.5");
    EXPECT_EQ(encoderConfiguration("encoder_third").faultSubcode(), "ter:NoConfig");
}

TEST_F(OnvifServices, UnknownOperationsAndPaths)
{
    const SoapReply unknown = onvifCall(camsim->onvifPort(), DeviceService, "<tds:SystemReboot/>");
    // An unknown operation is answered with 500, unlike the 400 that bad arguments get.
    EXPECT_EQ(unknown.status, 500);
    EXPECT_EQ(unknown.faultSubcode(), "ter:ActionNotSupported");
    // An operation of another service is not this one's.
    EXPECT_EQ(onvifCall(camsim->onvifPort(), PtzService, "<trt:GetProfiles/>").faultSubcode(),
              "ter:ActionNotSupported");
    // A path without a service is answered by HTTP itself, so only the status is checked and no
    // subcode is expected.
    EXPECT_EQ(onvifCall(camsim->onvifPort(), "/onvif/analytics_service", "<GetSupportedRules/>").status, 404);
}

} // namespace

// Cameras that list only the second media service are steered through it:
// its GetProfiles, GetStreamUri and encoder configurations, H.265 read as
// such; a camera that lists both keeps the first.
#include "CameraAnswers.h"
#include "CameraRequests.h"
#include "OnvifClient.h"
#include "RawServer.h"

#include <gtest/gtest.h>

namespace {

// Written into the camera's service list and, further down, compared with the namespace each
// request element resolves to, so the checks don't depend on the prefix the client chooses.
constexpr const char* Media2 = "http://www.onvif.org/ver20/media/wsdl";
constexpr const char* Media1 = "http://www.onvif.org/ver10/media/wsdl";

// One entry of a GetServices answer. Nothing is escaped, so the namespace and address must already
// be valid XML text.
std::string service(const std::string& space, const std::string& address)
{
    return "<tds:Service><tds:Namespace>" + space + "</tds:Namespace><tds:XAddr>" + address
        + "</tds:XAddr></tds:Service>";
}

// The element name is a parameter because the same configuration comes as VideoEncoder inside a
// profile and as Configurations in the answer to GetVideoEncoderConfigurations. GovLength 50 and
// BitrateLimit 4096 are fixed here and looked for again in the request that sets the quality.
std::string encoder2(const std::string& element, const std::string& token, const std::string& encoding, int width,
                     int height, int quality)
{
    return "<tr2:" + element + " token=\"" + token + "\" GovLength=\"50\" Profile=\"Main\"><tt:Name>" + token
        + "</tt:Name><tt:UseCount>1</tt:UseCount><tt:Encoding>" + encoding + "</tt:Encoding><tt:Resolution><tt:Width>"
        + std::to_string(width) + "</tt:Width><tt:Height>" + std::to_string(height)
        + "</tt:Height></tt:Resolution><tt:RateControl ConstantBitRate=\"false\"><tt:FrameRateLimit>25"
          "</tt:FrameRateLimit><tt:BitrateLimit>4096</tt:BitrateLimit></tt:RateControl><tt:Quality>"
        + std::to_string(quality) + "</tt:Quality></tr2:" + element + ">";
}

// The reported addresses name another host: only their paths are taken.
const std::string OnlyMedia2 =
    ok("<tds:GetServicesResponse>" + service("http://www.onvif.org/ver10/device/wsdl", "http://127.0.0.2:9/onvif/device")
       + service(Media2, "http://127.0.0.2:9/onvif/Media2") + "</tds:GetServicesResponse>");

// The two profiles differ wherever the client has to tell them apart: the first has a PTZ
// configuration and H265, the second has no PTZ and spells its encoding "H.264".
const std::string Profiles2 = ok(
    "<tr2:GetProfilesResponse><tr2:Profiles token=\"Main\" fixed=\"true\"><tr2:Name>MainStream</tr2:Name>"
    "<tr2:Configurations><tr2:VideoSource token=\"vs\"><tt:Name>vs</tt:Name></tr2:VideoSource>"
    + encoder2("VideoEncoder", "ve0", "H265", 2560, 1440, 4)
    + "<tr2:PTZ token=\"ptz0\"><tt:Name>ptz</tt:Name><tt:NodeToken>node0</tt:NodeToken></tr2:PTZ></tr2:Configurations>"
      "</tr2:Profiles><tr2:Profiles token=\"Sub\"><tr2:Name>SubStream</tr2:Name><tr2:Configurations>"
    + encoder2("VideoEncoder", "ve1", "H.264", 640, 360, 3)
    + "</tr2:Configurations></tr2:Profiles></tr2:GetProfilesResponse>");

// Follows one client through listing services, reading profiles, asking for a stream and changing
// an encoder's quality, then examines what the camera received.
TEST(Media2, CamerasListingOnlyItAreSteeredThroughIt)
{
    // The answers stand in the order of the client calls below: services, profiles, streamUri,
    // encoderConfiguration, setEncoderQuality. A call added or moved needs its answer added or
    // moved too.
    RawServer camera(std::vector<std::string>{
        OnlyMedia2, Profiles2,
        ok("<tr2:GetStreamUriResponse><tr2:Uri>rtsp://127.0.0.1:8554/main</tr2:Uri></tr2:GetStreamUriResponse>"),
        ok("<tr2:GetVideoEncoderConfigurationsResponse>" + encoder2("Configurations", "ve0", "HEVC", 2560, 1440, 4)
           + "</tr2:GetVideoEncoderConfigurationsResponse>"),
        ok("<tr2:SetVideoEncoderConfigurationResponse/>")});
    OnvifClient client({"127.0.0.1", camera.port(), "root", "wren"});

    // Has to come before the other calls, since this answer is what tells the client that there is
    // a second media service and no first.
    const OnvifServices services = client.services();
    EXPECT_EQ(services.media, "");
    // The address is reported as the camera wrote it, host included. That just its path is used
    // shows later, in the request lines.
    EXPECT_EQ(services.media2, "http://127.0.0.2:9/onvif/Media2");

    const std::vector<OnvifProfile> profiles = client.profiles();
    // Stops the test on a wrong count, because the loop below indexes the two expected rows by the
    // profile's position.
    ASSERT_EQ(profiles.size(), 2u);
    // The second row expects "H264" where the camera wrote "H.264": the client is to give one
    // spelling whatever the camera uses.
    const struct {
        std::string token, name, encoder, encoding;
        int width, height;
        bool ptz;
    } expected[] = {{"Main", "MainStream", "ve0", "H265", 2560, 1440, true},
                    {"Sub", "SubStream", "ve1", "H264", 640, 360, false}};
    for (std::size_t i = 0; i < profiles.size(); ++i) {
        SCOPED_TRACE(expected[i].token);
        EXPECT_EQ(profiles[i].token, expected[i].token);
        EXPECT_EQ(profiles[i].name, expected[i].name);
        EXPECT_EQ(profiles[i].encoderToken, expected[i].encoder);
        EXPECT_EQ(profiles[i].encoding, expected[i].encoding);
        EXPECT_EQ(profiles[i].width, expected[i].width);
        EXPECT_EQ(profiles[i].height, expected[i].height);
        EXPECT_EQ(profiles[i].hasPtz, expected[i].ptz);
    }
    EXPECT_EQ(profiles[0].ptzNodeToken, "node0");

    EXPECT_EQ(client.streamUri("Main"), "rtsp://127.0.0.1:8554/main");
    const OnvifEncoderConfiguration configuration = client.encoderConfiguration("ve0");
    EXPECT_EQ(configuration.token, "ve0");
    // The answer said "HEVC" this time, while the profile for the same encoder said "H265". Both
    // are to read as H265.
    EXPECT_EQ(configuration.encoding, "H265");
    EXPECT_EQ(configuration.quality, 4);
    // 7 differs from the 4 the camera reported, so finding 7 in the request proves that the change
    // was sent and not the old value.
    client.setEncoderQuality(configuration, 7);

    // Each request at the second media service's path, in its namespace,
    // with what it asks.
    const std::vector<std::string> requests = camera.requests();
    // One GetServices request and the four media requests. Stopping here on another count keeps
    // the indexing below within the list.
    ASSERT_EQ(requests.size(), 5u);
    const struct {
        std::string operation;
        // Left empty for SetVideoEncoderConfiguration, whose content is nested deeper and is
        // checked after the loop.
        std::vector<std::pair<std::string, std::string>> values; // child element and its text
    } sent[] = {
        {"GetProfiles", {{"Type", "All"}}},
        {"GetStreamUri", {{"Protocol", "RTSP"}, {"ProfileToken", "Main"}}},
        {"GetVideoEncoderConfigurations", {{"ConfigurationToken", "ve0"}}},
        {"SetVideoEncoderConfiguration", {}},
    };
    for (std::size_t i = 0; i < std::size(sent); ++i) {
        SCOPED_TRACE(sent[i].operation);
        // Skips GetServices at index 0, so sent[0], GetProfiles, is matched with requests[1] and
        // sent[3] with requests[4].
        const std::string& request = requests[i + 1];
        EXPECT_EQ(requestLine(request), "POST /onvif/Media2 HTTP/1.1");
        EXPECT_NE(headerOf(request, "Content-Type").find(std::string("action=\"") + Media2 + "/" + sent[i].operation),
                  std::string::npos);
        const SoapRequest soap = soapOf(request);
        EXPECT_EQ(soap.operationName, sent[i].operation);
        EXPECT_EQ(namespaceOf(soap.operation), Media2);
        for (const auto& [name, value] : sent[i].values) {
            EXPECT_EQ(namespaceOf(child(soap.operation, name)), Media2) << name;
            EXPECT_EQ(text(child(soap.operation, name)), value) << name;
        }
    }
    // The configuration goes back whole in the second media service's
    // element, the quality changed, and without the first's ForcePersistence.
    const SoapRequest set = soapOf(requests[4]);
    const pugi::xml_node sentConfiguration = child(set.operation, "Configuration");
    EXPECT_EQ(namespaceOf(sentConfiguration), Media2);
    EXPECT_STREQ(sentConfiguration.attribute("token").value(), "ve0");
    // This test never hands the client 50 or 4096 itself. They can be in the request only if the
    // client carried them over from the configuration it read, attributes as well as nested
    // elements.
    EXPECT_STREQ(sentConfiguration.attribute("GovLength").value(), "50");
    EXPECT_EQ(text(child(sentConfiguration, "Quality")), "7");
    EXPECT_EQ(text(child(child(sentConfiguration, "RateControl"), "BitrateLimit")), "4096");
    EXPECT_FALSE(child(set.operation, "ForcePersistence"));
}

TEST(Media2, CamerasListingBothKeepTheFirst)
{
    // The second media service is listed ahead of the first, so a client that merely took the
    // earliest entry would fail. The differing paths, /m2 and /m1, show which one was chosen.
    RawServer camera(std::vector<std::string>{
        ok("<tds:GetServicesResponse>" + service(Media2, "http://127.0.0.2/m2") + service(Media1, "http://127.0.0.2/m1")
           + "</tds:GetServicesResponse>"),
        ok("<trt:GetProfilesResponse/>")});
    OnvifClient client({"127.0.0.1", camera.port(), "root", "wren"});
    // The result isn't needed, but the call is: it consumes the first answer and gives the client
    // the paths that profiles() then chooses from.
    client.services();
    client.profiles();
    // Index 0 holds GetServices. If the second request never came, at() throws and the test fails
    // instead of reading past the end.
    const std::string request = camera.requests().at(1);
    EXPECT_EQ(requestLine(request), "POST /m1 HTTP/1.1");
    EXPECT_EQ(namespaceOf(soapOf(request).operation), Media1);
}

} // namespace

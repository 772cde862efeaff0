// The login rules of camsim's HTTP side: what is open before login, each
// --auth rule against each login a request carries, HTTP Digest's
// algorithms, stale nonces and replayed counts. Digest answers are written
// by the test support with GLib's checksums, apart from camsim's check.
#include "CamsimProcess.h"
#include "OnvifRequest.h"

#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <thread>

namespace {

using namespace std::chrono_literals;

const std::string DeviceInformation = "<tds:GetDeviceInformation/>";

HttpCall soapCall(const std::string& path, const std::string& operation, const Credentials& token = Credentials::none())
{
    HttpCall call;
    call.path = path;
    call.body = envelope(securityHeader(token), operation);
    return call;
}

// Before login a client may learn the time, the services and what they can
// do, and nothing else.
TEST(CamsimLogin, OpenBeforeLoginAreTheClockServicesAndCapabilities)
{
    CamsimProcess camsim(1);
    const struct {
        std::string path, operation;
        bool open;
    } cases[] = {
        {DeviceService, "<tds:GetSystemDateAndTime/>", true},
        {DeviceService, "<tds:GetServices><tds:IncludeCapability>true</tds:IncludeCapability></tds:GetServices>", true},
        {DeviceService, "<tds:GetCapabilities/>", true},
        {DeviceService, "<tds:GetServiceCapabilities/>", true},
        {DeviceService, "<tds:GetWsdlUrl/>", true},
        {DeviceService, "<tds:GetEndpointReference/>", true},
        {MediaService, "<trt:GetServiceCapabilities/>", true},
        {Media2Service, "<tr2:GetServiceCapabilities/>", true},
        {PtzService, "<tptz:GetServiceCapabilities/>", true},
        {ImagingService, "<timg:GetServiceCapabilities/>", true},
        {EventService, "<tev:GetServiceCapabilities/>", true},
        {DeviceService, DeviceInformation, false},
        {DeviceService, "<tds:GetScopes/>", false},
        {DeviceService, "<tds:GetNetworkInterfaces/>", false},
        {MediaService, "<trt:GetProfiles/>", false},
        {Media2Service, "<tr2:GetProfiles/>", false},
        {PtzService, "<tptz:GetNodes/>", false},
        {ImagingService, "<timg:GetImagingSettings><timg:VideoSourceToken>video_source</timg:VideoSourceToken>"
                         "</timg:GetImagingSettings>",
         false},
        {EventService, "<tev:CreatePullPointSubscription/>", false},
    };
    for (const auto& c : cases) {
        const SoapReply reply = httpCall(camsim.onvifPort(), soapCall(c.path, c.operation));
        if (c.open) {
            EXPECT_EQ(reply.status, 200) << c.operation << ": " << reply.body;
            continue;
        }
        EXPECT_EQ(reply.status, 401) << c.operation;
        EXPECT_EQ(reply.faultSubcode(), "ter:NotAuthorized") << c.operation;
        EXPECT_NE(challengeFor(reply).find("Digest realm=\"camsim\""), std::string::npos) << c.operation;
    }
}

// What a request carries, against each rule. "digest" answers the camera's
// challenge; under the token rule, which challenges nobody, a well-formed
// Digest header of a nonce camsim never gave is sent and ignored.
enum class Carried { None, Token, Digest, Both, TokenAndWrongDigest };

struct RuleCase {
    const char* rule;
    // HTTP status for each of None, Token, Digest, Both, TokenAndWrongDigest.
    int status[5];
};

class CamsimLoginRule : public testing::TestWithParam<RuleCase> {};

TEST_P(CamsimLoginRule, DecidesWhichLoginsAreTaken)
{
    CamsimProcess camsim(1, {"--auth", GetParam().rule});
    const std::string rule = GetParam().rule;
    for (int carried = 0; carried < 5; ++carried) {
        const bool token = carried == int(Carried::Token) || carried == int(Carried::Both)
            || carried == int(Carried::TokenAndWrongDigest);
        HttpCall call = soapCall(DeviceService, DeviceInformation, token ? Credentials{} : Credentials::none());
        if (carried == int(Carried::Digest) || carried == int(Carried::Both)
            || carried == int(Carried::TokenAndWrongDigest)) {
            const SoapReply challenged = httpCall(camsim.onvifPort(), soapCall(DeviceService, DeviceInformation));
            const std::string challenge =
                rule == "token" ? "Digest realm=\"camsim\", nonce=\"00\", qop=\"auth\"" : challengeFor(challenged);
            DigestAnswer answer;
            if (carried == int(Carried::TokenAndWrongDigest))
                answer.password = "wrenn";
            call.authorization = digestAuthorization(challenge, "POST", DeviceService, answer);
        }
        const SoapReply reply = httpCall(camsim.onvifPort(), call);
        EXPECT_EQ(reply.status, GetParam().status[carried]) << rule << ", carried " << carried << ": " << reply.body;
        if (reply.status == 401) {
            EXPECT_FALSE(challengeFor(reply).empty()) << rule << ", carried " << carried;
        }
        if (reply.status != 200) {
            EXPECT_EQ(reply.faultSubcode(), "ter:NotAuthorized") << rule << ", carried " << carried;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Rules, CamsimLoginRule,
                         testing::Values(RuleCase{"token", {400, 200, 400, 200, 200}},
                                         RuleCase{"digest", {401, 401, 200, 200, 401}},
                                         RuleCase{"both", {401, 401, 400, 200, 401}},
                                         RuleCase{"either", {401, 200, 200, 200, 401}}),
                         [](const testing::TestParamInfo<RuleCase>& info) { return std::string(info.param.rule); });

// Both algorithms are offered, SHA-256 first, and both are taken; a camera
// told to offer one takes only that one.
TEST(CamsimLogin, DigestTakesSha256AndMd5)
{
    CamsimProcess both(1);
    const SoapReply challenged = httpCall(both.onvifPort(), soapCall(DeviceService, DeviceInformation));
    const auto offers = challenged.headerValues("WWW-Authenticate");
    ASSERT_EQ(offers.size(), 2u);
    EXPECT_NE(offers[0].find("algorithm=SHA-256"), std::string::npos) << offers[0];
    EXPECT_NE(offers[1].find("algorithm=MD5"), std::string::npos) << offers[1];
    for (const char* algorithm : {"SHA-256", "MD5"}) {
        DigestAnswer answer;
        answer.algorithm = algorithm;
        EXPECT_EQ(withDigest(both.onvifPort(), soapCall(DeviceService, DeviceInformation), answer).status, 200)
            << algorithm;
        answer.password = "not-wren";
        EXPECT_EQ(withDigest(both.onvifPort(), soapCall(DeviceService, DeviceInformation), answer).status, 401)
            << algorithm;
    }

    CamsimProcess md5Only(1, {"--digest-algorithm", "MD5"});
    const SoapReply md5Challenge = httpCall(md5Only.onvifPort(), soapCall(DeviceService, DeviceInformation));
    ASSERT_EQ(md5Challenge.headerValues("WWW-Authenticate").size(), 1u);
    HttpCall call = soapCall(DeviceService, DeviceInformation);
    // A SHA-256 answer to the MD5 challenge's nonce is refused.
    std::string sha256 = challengeFor(md5Challenge, "MD5");
    sha256.replace(sha256.find("algorithm=MD5"), 13, "algorithm=SHA-256");
    call.authorization = digestAuthorization(sha256, "POST", DeviceService);
    EXPECT_EQ(httpCall(md5Only.onvifPort(), call).status, 401);
    call.authorization = digestAuthorization(challengeFor(md5Challenge, "MD5"), "POST", DeviceService);
    EXPECT_EQ(httpCall(md5Only.onvifPort(), call).status, 200);
}

// Each nonce count is taken once; a login for another address, realm or
// account is refused.
TEST(CamsimLogin, DigestRefusesReplaysAndLoginsForSomethingElse)
{
    CamsimProcess camsim(1);
    const std::string challenge =
        challengeFor(httpCall(camsim.onvifPort(), soapCall(DeviceService, DeviceInformation)));
    HttpCall call = soapCall(DeviceService, DeviceInformation);
    call.authorization = digestAuthorization(challenge, "POST", DeviceService);
    EXPECT_EQ(httpCall(camsim.onvifPort(), call).status, 200);
    EXPECT_EQ(httpCall(camsim.onvifPort(), call).status, 401) << "the same count again";
    DigestAnswer next;
    next.count = 2;
    call.authorization = digestAuthorization(challenge, "POST", DeviceService, next);
    EXPECT_EQ(httpCall(camsim.onvifPort(), call).status, 200) << "the next count";

    const struct {
        const char* name;
        std::string authorization;
    } refused[] = {
        {"another address", digestAuthorization(challenge, "POST", MediaService, DigestAnswer{.count = 3})},
        {"another method", digestAuthorization(challenge, "GET", DeviceService, DigestAnswer{.count = 4})},
        {"another account", digestAuthorization(challenge, "POST", DeviceService,
                                                DigestAnswer{.user = "admin", .count = 5})},
        {"a nonce of its own", digestAuthorization("Digest realm=\"camsim\", nonce=\"000000000000000100000000" + std::string(32, 'a')
                                                       + "\", algorithm=MD5",
                                                   "POST", DeviceService)},
        {"not digest", "Basic cm9vdDp3cmVu"},
    };
    for (const auto& c : refused) {
        call.authorization = c.authorization;
        const SoapReply reply = httpCall(camsim.onvifPort(), call);
        EXPECT_EQ(reply.status, 401) << c.name;
        EXPECT_EQ(challengeFor(reply).find("stale"), std::string::npos) << c.name;
    }
}

// Challenges come faster than a millisecond apart on loopback: each still
// has its own nonce, so a client's first count on it is not taken for a
// replay of another client's.
TEST(CamsimLogin, EveryChallengeHasANonceOfItsOwn)
{
    CamsimProcess camsim(1);
    std::set<std::string> nonces;
    for (int i = 0; i < 20; ++i) {
        const std::string challenge =
            challengeFor(httpCall(camsim.onvifPort(), soapCall(DeviceService, DeviceInformation)));
        const auto start = challenge.find("nonce=\"") + 7;
        nonces.insert(challenge.substr(start, challenge.find('"', start) - start));
    }
    EXPECT_EQ(nonces.size(), 20u);
}

// A nonce past its lifetime is refused with stale=true, and the fresh
// nonce of that answer is taken.
TEST(CamsimLogin, ExpiredNonceIsStale)
{
    CamsimProcess camsim(1, {"--nonce-seconds", "1"});
    const std::string challenge =
        challengeFor(httpCall(camsim.onvifPort(), soapCall(DeviceService, DeviceInformation)));
    HttpCall call = soapCall(DeviceService, DeviceInformation);
    SoapReply reply;
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    for (std::uint32_t count = 1; std::chrono::steady_clock::now() < deadline; ++count) {
        call.authorization = digestAuthorization(challenge, "POST", DeviceService, DigestAnswer{.count = count});
        reply = httpCall(camsim.onvifPort(), call);
        if (reply.status != 200)
            break;
        std::this_thread::sleep_for(50ms);
    }
    ASSERT_EQ(reply.status, 401);
    const std::string fresh = challengeFor(reply);
    EXPECT_NE(fresh.find("stale=true"), std::string::npos) << fresh;
    call.authorization = digestAuthorization(fresh, "POST", DeviceService);
    EXPECT_EQ(httpCall(camsim.onvifPort(), call).status, 200);
}

} // namespace

// The faults camsim can be told to show, and its log. The RTSP side of the
// refusal and the cut are in the live tests.
#include "CamsimProcess.h"
#include "LogLines.h"
#include "OnvifRequest.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <unistd.h>

namespace {

TEST(CamsimFaults, RefuseCredentialsRefusesEvenTheRightOnes)
{
    // Default credentials make a password digest and text() sends the password itself; both are
    // right, and both must get the SOAP fault.
    CamsimProcess camsim(1, {"--refuse-credentials"});
    for (const Credentials& credentials : {Credentials{}, Credentials::text()}) {
        const SoapReply reply = onvifCall(camsim.onvifPort(), MediaService, "<trt:GetProfiles/>", credentials);
        EXPECT_EQ(reply.status, 400);
        EXPECT_EQ(reply.faultSubcode(), "ter:NotAuthorized");
    }
    // A client still learns the time, as it must before it can sign in.
    EXPECT_EQ(onvifCall(camsim.onvifPort(), DeviceService, "<tds:GetSystemDateAndTime/>", Credentials::none()).status,
              200);
}

TEST(CamsimFaults, DelayHoldsBackEveryAnswer)
{
    CamsimProcess camsim(1, {"--delay-ms", "700"});
    // The second operation does not exist, so the delay is checked on a fault as well as on a
    // normal answer.
    for (const char* operation : {"<tds:GetSystemDateAndTime/>", "<tds:NoSuchThing/>"}) {
        const auto start = std::chrono::steady_clock::now();
        const SoapReply reply = onvifCall(camsim.onvifPort(), DeviceService, operation);
        // Only the lower bound is checked, so a slow machine cannot fail the test.
        EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(700)) << operation;
        EXPECT_NE(reply.status, 0);
    }
}

TEST(CamsimFaults, MalformedSoapBreaksEveryAnswer)
{
    CamsimProcess camsim(1, {"--malformed-soap"});
    // Two operations that would succeed and one that would give a fault, so both kinds of answer
    // are covered.
    for (const auto& [path, operation] : {std::pair{DeviceService, "<tds:GetSystemDateAndTime/>"},
                                          std::pair{MediaService, "<trt:GetProfiles/>"},
                                          std::pair{MediaService, "<trt:NoSuchThing/>"}}) {
        const SoapReply reply = onvifCall(camsim.onvifPort(), path, operation);
        EXPECT_NE(reply.status, 0);
        // An empty body would not parse either, so there must be text that is broken.
        EXPECT_FALSE(reply.body.empty());
        EXPECT_FALSE(reply.wellFormed) << reply.body;
    }
}

// One line per call, with what was asked and how it ended; the password,
// its digest and the nonce never appear.
TEST(CamsimFaults, LogHasOneLinePerCallWithoutSecrets)
{
    const std::string log = (std::filesystem::temp_directory_path() / ("camsim-log-" + std::to_string(getpid()))).string();
    std::vector<std::string> secrets;
    {
        CamsimProcess camsim(2, {"--log", log});
        Credentials digest;
        // The nonce is set here so that the test knows the exact text to look for in the log.
        digest.nonce = "bG9nZ2VkIG5vbmNlIGhlcmU=";
        const std::string header = securityHeader(digest);
        // The 17 skips the searched text itself: 1 for the hash, 14 for PasswordDigest, 2 for the
        // quote and bracket. The digest runs from there to the next '<'.
        const auto start = header.find("#PasswordDigest\">") + 17;
        secrets = {"wren", "wrong", header.substr(start, header.find('<', start) - start), *digest.nonce};
        // Ports are indexed from 0 but the log counts cameras from 1, so this call appears as
        // camera 2.
        EXPECT_EQ(postSoap(camsim.onvifPort(1), MediaService, envelope(header, "<trt:GetProfiles/>")).status, 200);
        EXPECT_EQ(onvifCall(camsim.onvifPort(0), PtzService, "<tptz:GetNodes/>", Credentials::text("wrong")).status,
                  400);
        EXPECT_EQ(postSoap(camsim.onvifPort(0), DeviceService, "<broken").status, 401); // no login: challenged
    }
    // Read only after the block has ended and camsim is gone, so that no line is still to come.
    const std::vector<std::string> lines = logLines(log);
    std::filesystem::remove(log);
    // An ASSERT, since the checks below index three lines. Each call waits for its answer before
    // the next, so the lines stand in call order.
    ASSERT_EQ(lines.size(), 3u);
    const auto has = [](const std::string& line, const std::string& text) {
        return line.find(text) != std::string::npos;
    };
    // A password that was sent is logged as "***", and one that was not as an empty string, as in
    // the third line. The text compared also fixes the order of the keys.
    EXPECT_TRUE(has(lines[0], R"("camera":2,"onvif":"media","operation":"GetProfiles","user":"root","password":"***","login":"token","status":200,"fault":"")"))
        << lines[0];
    EXPECT_TRUE(has(lines[1], R"("camera":1,"onvif":"ptz","operation":"GetNodes","user":"root","password":"***","login":"token","status":400,"fault":"ter:NotAuthorized")"))
        << lines[1];
    EXPECT_TRUE(has(lines[2], R"("operation":"","user":"","password":"","login":"none","status":401,"fault":"ter:NotAuthorized")"))
        << lines[2];
    for (const std::string& line : lines) {
        // rfind from position 0 finds only a match at the very start, so each line must begin with
        // its time.
        EXPECT_EQ(line.rfind("{\"time\":\"", 0), 0u) << line;
        for (const std::string& secret : secrets)
            EXPECT_FALSE(has(line, secret)) << secret << " in " << line;
    }
}

} // namespace

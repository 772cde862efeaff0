// The camera variants the player's tests ask camsim to show: reported
// addresses, the newer media service alone, clocks that refuse, want the
// login, tell local time only or run off, and cameras of one SOAP version.
#include "CamsimProcess.h"
#include "OnvifRequest.h"
#include "UtcText.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>

namespace {

using namespace std::chrono_literals;

// Each test starts a camsim of its own with the options for one variant, sends it requests over
// HTTP and checks the status, fault subcode, headers or body of what comes back. onvifCall logs in
// unless it is given Credentials::none(), so passing none is how a test asks as a stranger. Two
// helpers turn the time in the Date header and the time in the body into seconds since the epoch,
// so that both can be compared with the machine's own clock.
const std::string Clock = "<tds:GetSystemDateAndTime/>";

// The RFC 7231 Date header as seconds since the epoch; -1 when unreadable.
long long dateHeader(const SoapReply& reply)
{
    // Zeroed first, because strptime sets only the fields its format names.
    std::tm parts{};
    const std::string date = reply.header("Date");
    // strptime gives null when the text does not match and otherwise points just past what it
    // read, so the end must be the terminator: a date with anything after GMT counts as unreadable
    // too.
    const char* end = strptime(date.c_str(), "%a, %d %b %Y %H:%M:%S GMT", &parts);
    // timegm takes the fields as UTC, where mktime would shift them by the machine's time zone.
    // The -1 is far from any present time, so a bad header fails the callers' comparison.
    return end && *end == '\0' ? static_cast<long long>(timegm(&parts)) : -1;
}

// Reads the UTC time in the reply's body. A missing element gives an empty string, on which
// std::stoi throws, so an incomplete answer fails the test instead of passing as a wrong time.
long long toldTime(const SoapReply& reply)
{
    const pugi::xml_node utc = reply.find("UTCDateTime");
    std::tm told{};
    // std::tm counts years from 1900 and months from 0: March 2025 is stored as 125 and 2.
    told.tm_year = std::stoi(utc.child("tt:Date").child_value("tt:Year")) - 1900;
    told.tm_mon = std::stoi(utc.child("tt:Date").child_value("tt:Month")) - 1;
    told.tm_mday = std::stoi(utc.child("tt:Date").child_value("tt:Day"));
    told.tm_hour = std::stoi(utc.child("tt:Time").child_value("tt:Hour"));
    told.tm_min = std::stoi(utc.child("tt:Time").child_value("tt:Minute"));
    told.tm_sec = std::stoi(utc.child("tt:Time").child_value("tt:Second"));
    return static_cast<long long>(timegm(&told));
}

TEST(CamsimVariants, ReportHostNamesAnotherAddressForStreamsAndSnapshots)
{
    CamsimProcess camsim(1, {"--report-host", "127.0.0.2"});
    const std::string rtspPort =
        camsim.camera(0).mainUri.substr(17, camsim.camera(0).mainUri.find('/', 17) - 17); // after rtsp://127.0.0.1:
    const std::string onvifPort = std::to_string(camsim.onvifPort());
    // The ports are those camsim really uses; only the host may differ in the expected addresses.
    const struct {
        std::string path, operation, expected;
    } cases[] = {
        {MediaService,
         "<trt:GetStreamUri><trt:StreamSetup><tt:Stream>RTP-Unicast</tt:Stream><tt:Transport><tt:Protocol>RTSP"
         "</tt:Protocol></tt:Transport></trt:StreamSetup><trt:ProfileToken>main</trt:ProfileToken></trt:GetStreamUri>",
         "rtsp://127.0.0.2:" + rtspPort + "/camera1/main"},
        {MediaService, "<trt:GetSnapshotUri><trt:ProfileToken>sub</trt:ProfileToken></trt:GetSnapshotUri>",
         "http://127.0.0.2:" + onvifPort + "/camsim/snapshot/sub"},
        {Media2Service,
         "<tr2:GetStreamUri><tr2:Protocol>RtspUnicast</tr2:Protocol><tr2:ProfileToken>sub</tr2:ProfileToken>"
         "</tr2:GetStreamUri>",
         "rtsp://127.0.0.2:" + rtspPort + "/camera1/sub"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(onvifCall(camsim.onvifPort(), c.path, c.operation).text("Uri"), c.expected) << c.operation;
    // The services themselves are still where the client reached them.
    EXPECT_EQ(onvifCall(camsim.onvifPort(), DeviceService, "<tds:GetCapabilities/>").find("Media").child_value("tt:XAddr"),
              "http://127.0.0.1:" + onvifPort + MediaService);
}

TEST(CamsimVariants, Media2OnlyHasNoOlderMediaService)
{
    CamsimProcess camsim(1, {"--media2-only"});
    const SoapReply services = onvifCall(camsim.onvifPort(), DeviceService,
                                         "<tds:GetServices><tds:IncludeCapability>false</tds:IncludeCapability>"
                                         "</tds:GetServices>");
    std::vector<std::string> namespaces;
    for (const pugi::xml_node& service : services.find("GetServicesResponse").children())
        namespaces.push_back(service.child_value("tds:Namespace"));
    EXPECT_EQ(std::count(namespaces.begin(), namespaces.end(), "http://www.onvif.org/ver10/media/wsdl"), 0);
    // This also guards the zero above: an answer listing no services at all would pass that check
    // but fail here.
    EXPECT_EQ(std::count(namespaces.begin(), namespaces.end(), "http://www.onvif.org/ver20/media/wsdl"), 1);
    EXPECT_FALSE(onvifCall(camsim.onvifPort(), DeviceService, "<tds:GetCapabilities/>").find("Media"));
    // Asked for everything, camsim just leaves Media out; asked for Media by name, it must answer
    // with a fault.
    EXPECT_EQ(onvifCall(camsim.onvifPort(), DeviceService,
                        "<tds:GetCapabilities><tds:Category>Media</tds:Category></tds:GetCapabilities>")
                  .faultSubcode(),
              "ter:NoSuchService");
    for (const char* operation : {"<trt:GetProfiles/>", "<trt:GetServiceCapabilities/>"})
        EXPECT_EQ(onvifCall(camsim.onvifPort(), MediaService, operation).faultSubcode(), "ter:ActionNotSupported")
            << operation;
    EXPECT_EQ(onvifCall(camsim.onvifPort(), Media2Service, "<tr2:GetProfiles/>").status, 200);
}

TEST(CamsimVariants, ClockRules)
{
    {
        // Each rule has its own block, so one camsim is destroyed before the next starts.
        CamsimProcess refuse(1, {"--clock", "refuse"});
        const SoapReply reply = onvifCall(refuse.onvifPort(), DeviceService, Clock);
        EXPECT_EQ(reply.status, 500);
        EXPECT_EQ(reply.faultSubcode(), "ter:ActionNotSupported");
    }
    {
        CamsimProcess login(1, {"--clock", "login"});
        // The same request twice, differing only in the login, so the 401 can come from nothing
        // else.
        EXPECT_EQ(onvifCall(login.onvifPort(), DeviceService, Clock, Credentials::none()).status, 401);
        EXPECT_EQ(onvifCall(login.onvifPort(), DeviceService, Clock).status, 200);
    }
    {
        CamsimProcess local(1, {"--clock", "local"});
        const SoapReply reply = onvifCall(local.onvifPort(), DeviceService, Clock, Credentials::none());
        EXPECT_EQ(reply.status, 200);
        EXPECT_FALSE(reply.find("UTCDateTime"));
        EXPECT_TRUE(reply.find("LocalDateTime").child("tt:Date"));
    }
}

// A clock an hour ahead: the time told, the Date header and the token's
// window all follow it.
TEST(CamsimVariants, ClockSkewMovesEverythingCamsimTellsAndChecks)
{
    CamsimProcess camsim(1, {"--clock-skew", "3600"});
    const SoapReply reply = onvifCall(camsim.onvifPort(), DeviceService, Clock, Credentials::none());
    // Read after the reply, so it may be slightly later than the time told; the 10 seconds allow
    // for that, yet are far too few to hide a missing hour.
    const long long now = std::time(nullptr);
    EXPECT_NEAR(static_cast<double>(toldTime(reply)), static_cast<double>(now + 3600), 10);
    EXPECT_NEAR(static_cast<double>(dateHeader(reply)), static_cast<double>(now + 3600), 10);

    const SoapReply unshifted = onvifCall(camsim.onvifPort(), DeviceService, "<tds:GetDeviceInformation/>");
    EXPECT_EQ(unshifted.status, 400) << "a token of the machine's time lies outside the camera's window";
    EXPECT_EQ(unshifted.faultSubcode(), "ter:NotAuthorized");
    // Only the creation time is set and the rest keeps its defaults, so success here shows that
    // the time alone caused the refusal above.
    Credentials shifted;
    shifted.created = utcSecondsText(std::chrono::system_clock::now() + 3600s);
    EXPECT_EQ(onvifCall(camsim.onvifPort(), DeviceService, "<tds:GetDeviceInformation/>", shifted).status, 200);
}

// Every answer carries a Date header: answers, faults, challenges, refusals.
TEST(CamsimVariants, EveryAnswerCarriesADateHeader)
{
    CamsimProcess camsim(1);
    HttpCall snapshot;
    snapshot.method = "GET";
    snapshot.path = "/camsim/snapshot/main";
    HttpCall missing;
    missing.path = "/onvif/nothing_here";
    // The snapshot is asked for twice, first without a login to draw the challenge, then with
    // digest to get the picture. Statuses are only printed on failure, not checked.
    const SoapReply answers[] = {
        onvifCall(camsim.onvifPort(), DeviceService, Clock),
        onvifCall(camsim.onvifPort(), DeviceService, "<tds:GetDeviceInformation/>", Credentials::none()),
        onvifCall(camsim.onvifPort(), MediaService, "<trt:GetNothing/>"),
        httpCall(camsim.onvifPort(), snapshot),
        withDigest(camsim.onvifPort(), snapshot),
        httpCall(camsim.onvifPort(), missing),
    };
    // Taken once after all the calls, so the 10 seconds must cover the whole series.
    const long long now = std::time(nullptr);
    for (const SoapReply& answer : answers)
        EXPECT_NEAR(static_cast<double>(dateHeader(answer)), static_cast<double>(now), 10)
            << answer.status << " " << answer.header("Date");
}

TEST(CamsimVariants, SoapVersionRules)
{
    const std::string body = "<tds:GetSystemDateAndTime/>";
    // One flag picks both the envelope and the content type, so the two agree on the SOAP version
    // in every request.
    const auto ask = [&](int port, bool soap11) {
        HttpCall call;
        call.path = DeviceService;
        call.body = soap11 ? envelope11("", body) : envelope("", body);
        call.contentType = soap11 ? "text/xml; charset=utf-8" : "application/soap+xml; charset=utf-8";
        return httpCall(port, call);
    };
    {
        CamsimProcess only11(1, {"--soap", "1.1"});
        const SoapReply refused = ask(only11.onvifPort(), false);
        EXPECT_EQ(refused.status, 500);
        EXPECT_EQ(refused.faultSubcode(), "env:VersionMismatch");
        // rfind from position 0 can match only at the start, so this tests the prefix and lets a
        // charset follow.
        EXPECT_EQ(refused.header("Content-Type").rfind("text/xml", 0), 0u);
        // The refusal must itself be in a SOAP 1.1 envelope, though the request was 1.2. The
        // std::string makes this compare text, not pointers.
        EXPECT_EQ(refused.document->document_element().attribute("xmlns:env").value(),
                  std::string("http://schemas.xmlsoap.org/soap/envelope/"));
        EXPECT_EQ(ask(only11.onvifPort(), true).status, 200);
    }
    {
        CamsimProcess refuses12(1, {"--soap", "415"});
        // Here the refusal is the HTTP status alone; no fault is looked for in the body.
        EXPECT_EQ(ask(refuses12.onvifPort(), false).status, 415);
        EXPECT_EQ(ask(refuses12.onvifPort(), true).status, 200);
    }
}

} // namespace

// camsim's command line: what it lists, what it refuses, and the options
// that decide where and for whom it listens.
#include "CamsimProcess.h"
#include "FrameRenderer.h"
#include "LoopbackPort.h"
#include "OnvifRequest.h"
#include "PictureReading.h"
#include "ScratchFolder.h"
#include "StreamProfile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

const std::string GetProfiles = "<trt:GetProfiles/>";

TEST(CamsimCommandLine, HelpListsEveryOption)
{
    const auto run = CamsimProcess::run({"--help"});
    EXPECT_EQ(run.status, 0);
    for (const char* option :
         {"--cameras", "--port", "--rtsp-port", "--account", "--password-file", "--log", "--listen", "--location",
          "--auth", "--digest-algorithm", "--nonce-seconds", "--clock", "--clock-skew", "--soap", "--report-host",
          "--media2-only", "--motion", "--no-discovery", "--discovery-port", "--discovery-announce", "--write-frames",
          "--frames", "--refuse-credentials", "--delay-ms", "--cut-rtsp-after", "--malformed-soap", "--first-camera",
          "--site", "--listen-range", "--shared-streams", "--rtsp-timeout",
          "--help"})
        EXPECT_NE(run.out.find(option), std::string::npos) << option;
}

// Each row pairs a bad command line with part of the message it must produce. Ranges that depend
// on another option are worked out in the message: two cameras from port 65535 would need 65536
// for the second, and a motion of 5:5 may last at most 4 because it has to end before the next one
// starts.
TEST(CamsimCommandLine, RefusesWhatItCannotUse)
{
    const struct {
        const char* name;
        std::vector<std::string> args;
        const char* says;
    } cases[] = {
        {"unknown option", {"--colour", "red"}, "unknown option: --colour"},
        {"missing value", {"--cameras"}, "missing value: --cameras"},
        {"no cameras", {"--cameras", "0"}, "--cameras needs a whole number from 1"},
        {"port past the last", {"--port", "65535", "--cameras", "2"}, "leaves no port for camera 2"},
        {"port not a number", {"--rtsp-port", "8554x"}, "--rtsp-port needs a whole number"},
        {"negative delay", {"--delay-ms", "-5"}, "--delay-ms needs a whole number"},
        {"cut after nothing", {"--cut-rtsp-after", "0"}, "--cut-rtsp-after needs a whole number from 1"},
        {"session timeout past an hour", {"--rtsp-timeout", "3601"}, "--rtsp-timeout needs a whole number from 1 to 3600"},
        {"empty account", {"--account", ""}, "--account needs a name"},
        {"too many cameras", {"--cameras", "4097"}, "--cameras needs a whole number from 1 to 4096"},
        {"unknown login rule", {"--auth", "basic"}, "--auth takes one of token, digest, both, either"},
        {"unknown clock", {"--clock", "late"}, "--clock takes one of refuse, login, local"},
        {"unknown soap", {"--soap", "1.3"}, "--soap takes one of 1.1, 415"},
        {"motion without its length", {"--motion", "20"}, "--motion needs EVERY:LASTS"},
        {"motion as long as its period", {"--motion", "5:5"}, "--motion's LASTS needs a whole number from 1 to 4"},
        {"announce without a port", {"--discovery-announce", "127.0.0.1"}, "--discovery-announce needs HOST:PORT"},
        {"report host with a path", {"--report-host", "a/b"}, "--report-host needs a host"},
    };
    for (const auto& c : cases) {
        const auto run = CamsimProcess::run(c.args);
        // Status 2 marks a command line that was refused; a password file that cannot be used
        // gives 1, as the next test shows.
        EXPECT_EQ(run.status, 2) << c.name;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << c.name << ": " << run.err;
    }
}

TEST(CamsimCommandLine, WithoutAReadablePasswordItDoesNotStart)
{
    ScratchFolder folder;
    const std::string empty = folder.file("empty", "");
    // A missing file and an empty one must fail alike, and the message must name the file
    // concerned.
    for (const std::string& file : {folder.path("missing"), empty}) {
        // Port 0 lets the system choose, so a busy port cannot be the reason for the failure.
        const auto run = CamsimProcess::run({"--port", "0", "--rtsp-port", "0", "--password-file", file});
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.err.find(file), std::string::npos) << run.err;
        // Nothing may be announced on standard output, where a reader could take it for a running
        // camera.
        EXPECT_EQ(run.out, "");
    }
}

// The default password comes from the file beside the program; another file
// replaces it, and the account's name may change too.
TEST(CamsimCommandLine, PasswordFileAndAccountReplaceTheDefaults)
{
    ScratchFolder folder;
    // The file ends in a Windows line break, yet the login below uses plain "kestrel": the line
    // ending must not become part of the password.
    const std::string file = folder.file("password", "kestrel\r\n");
    CamsimProcess camsim(1, {"--password-file", file, "--account", "admin"});
    // The default login has to stop working once the account and password are replaced. The second
    // process, started without these options, shows that it is accepted otherwise.
    EXPECT_EQ(onvifCall(camsim.onvifPort(), MediaService, GetProfiles, {}).faultSubcode(), "ter:NotAuthorized");
    Credentials admin;
    admin.user = "admin";
    admin.password = "kestrel";
    EXPECT_EQ(onvifCall(camsim.onvifPort(), MediaService, GetProfiles, admin).status, 200);

    CamsimProcess byDefault;
    EXPECT_EQ(onvifCall(byDefault.onvifPort(), MediaService, GetProfiles, {}).status, 200);
}

TEST(CamsimCommandLine, CameraKListensOnPortPlusK)
{
    // Two free ports in a row, found by trying.
    for (int attempt = 0; attempt < 20; ++attempt) {
        // bindLoopback stores the port the system picked in `first` and returns the socket, which
        // is closed at once. Only `first` is known to have been free; whether the port after it is
        // free shows when camsim starts.
        std::uint16_t first = 0;
        close(bindLoopback(first)); // free again, for camsim to take
        // Port 65535 has no successor for the second camera, so another one is drawn.
        if (first >= 65535)
            continue;
        // A start that fails throws and leads to another attempt, up to 20. A failed EXPECT does
        // not throw by default, so a wrong port or name is reported and not retried.
        try {
            CamsimProcess camsim(2, {"--port", std::to_string(first)});
            EXPECT_EQ(camsim.onvifPort(0), first);
            EXPECT_EQ(camsim.onvifPort(1), first + 1);
            EXPECT_EQ(camsim.camera(0).name, "Camera 1");
            EXPECT_EQ(camsim.camera(1).name, "Camera 2");
            // Two cameras on neighbouring ports must be separate devices, not one device answering
            // twice, so their serial numbers have to differ.
            EXPECT_NE(onvifCall(first + 1, DeviceService, "<tds:GetDeviceInformation/>").text("SerialNumber"),
                      onvifCall(first, DeviceService, "<tds:GetDeviceInformation/>").text("SerialNumber"));
            // The first pair that starts settles the test; without this return the loop would go
            // on to the failure below.
            return;
        } catch (const std::runtime_error&) {
            // first + 1 was taken: try elsewhere
        }
    }
    FAIL() << "found no two free ports in a row";
}

// Another loopback address than the default: served there, not on 127.0.0.1.
TEST(CamsimCommandLine, ListensOnTheAddressItIsGiven)
{
    CamsimProcess camsim(1, {"--listen", "127.0.0.2"});
    // rfind with position 0 can match only at the start of the string, so this is a prefix test: 0
    // means the address begins this way, npos that it does not.
    EXPECT_EQ(camsim.camera(0).deviceUrl.rfind("http://127.0.0.2:", 0), 0u) << camsim.camera(0).deviceUrl;
    EXPECT_EQ(camsim.camera(0).mainUri.rfind("rtsp://127.0.0.2:", 0), 0u) << camsim.camera(0).mainUri;
    // The envelope is built by hand because postSoap takes the host to connect to. The same
    // request then goes to both addresses, so the address is the one thing that differs between
    // the two replies.
    const std::string call = envelope(securityHeader({}), "<trt:GetStreamUri><trt:StreamSetup><tt:Stream>RTP-Unicast"
                                                          "</tt:Stream><tt:Transport><tt:Protocol>RTSP</tt:Protocol>"
                                                          "</tt:Transport></trt:StreamSetup><trt:ProfileToken>main"
                                                          "</trt:ProfileToken></trt:GetStreamUri>");
    const SoapReply there = postSoap(camsim.onvifPort(), MediaService, call, "127.0.0.2");
    EXPECT_EQ(there.text("Uri"), camsim.camera(0).mainUri);
    EXPECT_EQ(postSoap(camsim.onvifPort(), MediaService, call, "127.0.0.1").status, 0); // nothing listens
}

TEST(CamsimCommandLine, EndsCleanlyWhenTerminated)
{
    CamsimProcess camsim(3);
    // Status 0 means camsim handled SIGTERM and left in its own way; a process killed by the
    // signal would have no normal exit status.
    EXPECT_EQ(camsim.stop(), 0);
}

// The frames the benchmark encodes: the main view, numbered from 0.
TEST(CamsimCommandLine, WritesRawFramesOfTheMainView)
{
    ScratchFolder folder;
    const std::string file = folder.path("frames.i420");
    const auto run = CamsimProcess::run({"--write-frames", file, "--frames", "12"});
    ASSERT_EQ(run.status, 0) << run.err;
    const StreamProfile& main = StreamSetup::standard().profiles[0];
    // An I420 frame has one brightness byte per pixel and two colour planes of a quarter that
    // size, hence 3/2. A 640 × 360 picture, for example, takes 230400 + 115200 = 345600 bytes.
    const std::size_t frameSize = static_cast<std::size_t>(main.width * main.height * 3 / 2);
    // The size must match exactly: a shorter file would leave old bytes in the buffer during the
    // reads below, and a longer one would hold more than the 12 frames asked for.
    ASSERT_EQ(fs::file_size(file), 12 * frameSize);
    std::ifstream in(file, std::ios::binary);
    std::vector<char> frame(frameSize);
    for (std::uint64_t number = 0; number < 12; ++number) {
        // Frames follow each other without headers, so consecutive reads of frameSize stay aligned
        // to frame starts.
        in.read(frame.data(), static_cast<std::streamsize>(frameSize));
        // The brightness plane comes first and is stored row by row, so pixel (x, y) is byte y ×
        // width + x. The cast to unsigned char keeps values above 127 from turning negative where
        // char is signed.
        const auto counter = readCounter(main.width, main.height, [&](int x, int y) {
            return static_cast<unsigned char>(frame[static_cast<std::size_t>(y * main.width + x)]);
        });
        EXPECT_EQ(counter, number);
    }
}

} // namespace

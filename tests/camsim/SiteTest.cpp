// A site of many cameras over many camsim processes: identities that never
// collide across processes of one site, cameras each on an address of its
// own, the site file and the command lines that start each process, and the
// recipes that run camsim on many hosts.
#include "CamsimProcess.h"
#include "LogLines.h"
#include "OnvifRequest.h"
#include "ScratchFolder.h"
#include "TextOf.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

namespace {

// "127.0.6.1" of "http://127.0.6.1:8080/onvif/device_service".
std::string hostOf(const std::string& url)
{
    const auto start = url.find("://") + 3;
    return url.substr(start, url.find(':', start) - start);
}

SoapReply deviceCall(const CameraAddresses& camera, const std::string& operation, bool login)
{
    const std::string header = login ? securityHeader(Credentials{}) : "";
    return postSoap(camera.onvifPort, "/onvif/device_service", envelope(header, operation), hostOf(camera.deviceUrl));
}

struct Identity {
    std::string name, serial, mac, reference;
};

// Each camera's identity as it answers it, asked on a few threads at once,
// until `deadline`: a camera not asked by then has an empty identity, so a
// camsim that stops answering fails the test with its standard error rather
// than running out CTest's time.
std::vector<Identity> identities(const std::vector<const CameraAddresses*>& cameras,
                                 std::chrono::steady_clock::time_point deadline)
{
    std::vector<Identity> found(cameras.size());
    std::atomic<std::size_t> next = 0;
    std::vector<std::thread> askers;
    for (int t = 0; t < 8; ++t)
        askers.emplace_back([&] {
            for (std::size_t k; std::chrono::steady_clock::now() < deadline && (k = next++) < cameras.size();) {
                const CameraAddresses& camera = *cameras[k];
                found[k].name = camera.name;
                const SoapReply information = deviceCall(camera, "<tds:GetDeviceInformation/>", true);
                found[k].serial = information.text("SerialNumber");
                if (found[k].serial.empty())
                    found[k].serial = std::to_string(information.status) + " " + information.body;
                found[k].mac = deviceCall(camera, "<tds:GetNetworkInterfaces/>", true).text("HwAddress");
                found[k].reference = deviceCall(camera, "<tds:GetEndpointReference/>", false).text("GUID");
            }
        });
    for (std::thread& asker : askers)
        asker.join();
    return found;
}

// Two processes of one site, 1,000 cameras each, the second numbered on
// from the first and on addresses of its own: across all 2,000 cameras no
// name, serial number, hardware address or discovery reference is shared.
// A camera of another site with the same number differs from both. Under
// the sanitizers camsim serves each request many times slower, and beside
// other tests on a busy machine 6,000 requests took over a minute: there,
// 300 cameras each (numbers still past 256, so the identities' second byte
// counts too).
TEST(CamsimSite, TwoProcessesOfOneSiteShareNoIdentity)
{
#ifdef ORVANE_SANITIZED
    const int perProcess = 300;
#else
    const int perProcess = 1000;
#endif
    CamsimProcess first(perProcess, {"--site", "north", "--first-camera", "1"});
    CamsimProcess second(perProcess,
                         {"--site", "north", "--first-camera", std::to_string(perProcess + 1), "--listen-range",
                          "127.0.6.1-127.0.9.232"});
    CamsimProcess elsewhere(1, {"--site", "south"});
    std::vector<const CameraAddresses*> cameras;
    for (int k = 0; k < perProcess; ++k)
        cameras.push_back(&first.camera(k));
    for (int k = 0; k < perProcess; ++k)
        cameras.push_back(&second.camera(k));
    cameras.push_back(&elsewhere.camera(0));
    const std::vector<Identity> found = identities(cameras, std::chrono::steady_clock::now() + std::chrono::seconds(45));
    const auto unasked = std::count_if(found.begin(), found.end(), [](const Identity& c) { return c.serial.empty(); });
    ASSERT_EQ(unasked, 0) << unasked << " of " << found.size() << " cameras not asked within 45 s";

    std::set<std::string> names, serials, macs, references;
    for (std::size_t k = 0; k < 2 * perProcess; ++k) {
        const Identity& camera = found[k];
        EXPECT_EQ(camera.name, "north Camera " + std::to_string(k + 1));
        ASSERT_TRUE(std::regex_match(camera.serial, std::regex("CS-[0-9A-F]{12}"))) << k << ": " << camera.serial;
        ASSERT_TRUE(std::regex_match(camera.mac, std::regex("[0-9a-f]{2}(:[0-9a-f]{2}){5}"))) << k << ": " << camera.mac;
        ASSERT_EQ(camera.reference.rfind("urn:uuid:", 0), 0u) << k << ": " << camera.reference;
        names.insert(camera.name);
        serials.insert(camera.serial);
        macs.insert(camera.mac);
        references.insert(camera.reference);
    }
    const std::size_t all = 2 * perProcess;
    EXPECT_EQ(names.size(), all);
    EXPECT_EQ(serials.size(), all);
    EXPECT_EQ(macs.size(), all);
    EXPECT_EQ(references.size(), all);

    const Identity& other = found.back();
    EXPECT_EQ(other.name, "south Camera 1");
    EXPECT_NE(other.serial, found[0].serial);
    EXPECT_NE(other.mac, found[0].mac);
    EXPECT_NE(other.reference, found[0].reference);
}

std::vector<std::string> discoveredAddresses(int port, const std::string& host, std::size_t expected)
{
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<std::uint16_t>(port));
    inet_pton(AF_INET, host.c_str(), &to.sin_addr);
    const std::string probe =
        "<?xml version=\"1.0\"?><e:Envelope xmlns:e=\"http://www.w3.org/2003/05/soap-envelope\" "
        "xmlns:w=\"http://schemas.xmlsoap.org/ws/2004/08/addressing\" "
        "xmlns:d=\"http://schemas.xmlsoap.org/ws/2005/04/discovery\"><e:Header><w:MessageID>urn:uuid:site-probe"
        "</w:MessageID><w:Action>http://schemas.xmlsoap.org/ws/2005/04/discovery/Probe</w:Action></e:Header>"
        "<e:Body><d:Probe/></e:Body></e:Envelope>";
    sendto(fd, probe.data(), probe.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    std::vector<std::string> addresses;
    pollfd ready{fd, POLLIN, 0};
    while (addresses.size() < expected && poll(&ready, 1, 10000) > 0) {
        std::string buffer(65536, '\0');
        const ssize_t got = recv(fd, buffer.data(), buffer.size(), 0);
        pugi::xml_document document;
        if (got <= 0 || !document.load_buffer(buffer.data(), static_cast<std::size_t>(got)))
            break;
        addresses.push_back(document.select_node("//*[local-name()='XAddrs']").node().child_value());
    }
    close(fd);
    return addresses;
}

// A camera's log lines carry its number in the site, as its stream paths and
// its truth lines do, so the verdict and the audit pair them.
TEST(CamsimSite, TheLogNamesEachCameraByItsNumber)
{
    const ScratchFolder scratch;
    const std::string log = scratch.path("site.log");
    {
        CamsimProcess camsim(2, {"--first-camera", "41", "--log", log});
        ASSERT_NE(camsim.camera(1).name.find("Camera 42"), std::string::npos) << camsim.camera(1).name;
        ASSERT_EQ(deviceCall(camsim.camera(1), "<tds:GetDeviceInformation/>", true).status, 200);
    }
    const std::vector<std::string> calls = logLinesWith(log, {"\"GetDeviceInformation\""});
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_NE(calls[0].find("\"camera\":42"), std::string::npos) << calls[0];
}

// With a listen range each camera has an address of its own, on the same
// ONVIF and RTSP ports as every other: its services answer there (and not
// on the first address), its stream address names it and ffprobe plays it
// there, and one probe finds every camera at its own address.
TEST(CamsimSite, ListenRangePutsEachCameraOnAnAddressOfItsOwn)
{
    const int count = 12;
    CamsimProcess camsim(count, {"--listen-range", "127.0.7.1-127.0.7.12", "--discovery-port", "0"});
    const std::string& firstUri = camsim.camera(0).mainUri;
    const std::string rtspPort = std::regex_replace(firstUri, std::regex("rtsp://[0-9.]+:([0-9]+)/.*"), "$1");
    std::set<std::string> expected;
    for (int k = 0; k < count; ++k) {
        const CameraAddresses& camera = camsim.camera(k);
        EXPECT_EQ(hostOf(camera.deviceUrl), "127.0.7." + std::to_string(k + 1));
        EXPECT_EQ(camera.onvifPort, camsim.onvifPort(0));
        EXPECT_EQ(camera.mainUri, "rtsp://127.0.7." + std::to_string(k + 1) + ":" + rtspPort + "/camera"
                                      + std::to_string(k + 1) + "/main");
        expected.insert(camera.deviceUrl);
    }

    const CameraAddresses& fifth = camsim.camera(4);
    const SoapReply reference = deviceCall(fifth, "<tds:GetEndpointReference/>", false);
    EXPECT_EQ(reference.status, 200);
    // The first camera's address answers as the first camera, not the fifth.
    CameraAddresses firstAddress = fifth;
    firstAddress.deviceUrl = camsim.camera(0).deviceUrl;
    EXPECT_NE(deviceCall(firstAddress, "<tds:GetEndpointReference/>", false).text("GUID"), reference.text("GUID"));

    const std::string uri =
        postSoap(fifth.onvifPort, "/onvif/media_service",
                 envelope(securityHeader(Credentials{}),
                          "<trt:GetStreamUri><trt:StreamSetup><tt:Stream>RTP-Unicast</tt:Stream><tt:Transport>"
                          "<tt:Protocol>RTSP</tt:Protocol></tt:Transport></trt:StreamSetup>"
                          "<trt:ProfileToken>main</trt:ProfileToken></trt:GetStreamUri>"),
                 hostOf(fifth.deviceUrl))
            .text("Uri");
    EXPECT_EQ(uri, fifth.mainUri);
    EXPECT_EQ(commandOutput("timeout 60 ffprobe -v error -rtsp_transport tcp -show_entries "
                            "stream=codec_name,width,height -of csv=p=0 'rtsp://root:wren@"
                            + uri.substr(7) + "' 2>&1"),
              "h264,640,480\n");

    const std::vector<std::string> found = discoveredAddresses(camsim.discoveryPort(), "127.0.7.1", count);
    EXPECT_EQ(std::set<std::string>(found.begin(), found.end()), expected);
}

// Bad values of the site's options: a clear reason naming the option, exit
// status 2, nothing started.
TEST(CamsimSite, RefusesBadSiteOptions)
{
    const struct {
        const char* name;
        std::vector<std::string> args;
        const char* says;
    } cases[] = {
        {"first camera 0", {"--first-camera", "0"}, "--first-camera needs a whole number from 1 to 65535"},
        {"first camera not a number", {"--first-camera", "x1"}, "--first-camera needs a whole number"},
        {"numbers past the last", {"--first-camera", "65535", "--cameras", "2"},
         "--first-camera 65535 numbers camera 2 past 65535"},
        {"site with a blank", {"--site", "north gate"}, "--site needs a name of 1 to 32 letters"},
        {"site with a slash", {"--site", "a/b"}, "--site needs a name of 1 to 32 letters"},
        {"empty site", {"--site", ""}, "--site needs a name"},
        {"site too long", {"--site", std::string(33, 's')}, "--site needs a name of 1 to 32"},
        {"range without a dash", {"--listen-range", "127.0.1.1"}, "--listen-range needs FIRST-LAST"},
        {"range of no address", {"--listen-range", "127.0.1.1-camera"}, "\"camera\" is none"},
        {"range of IPv6", {"--listen-range", "::1-::2"}, "--listen-range needs FIRST-LAST, two IPv4"},
        {"range backwards", {"--listen-range", "127.0.1.9-127.0.1.1"}, "ends before it starts"},
        {"range too large", {"--listen-range", "127.0.0.1-127.0.16.1"}, "holds 4097 addresses, more than the 4096"},
        {"range too small", {"--listen-range", "127.0.1.1-127.0.1.4", "--cameras", "5"},
         "holds 4 addresses, too few for 5 cameras"},
        {"listen and range", {"--listen", "127.0.0.1", "--listen-range", "127.0.1.1-127.0.1.4"},
         "--listen and --listen-range"},
        {"too many cameras", {"--cameras", "4097"}, "--cameras needs a whole number from 1 to 4096"},
    };
    for (const auto& c : cases) {
        const auto run = CamsimProcess::run(c.args);
        EXPECT_EQ(run.status, 2) << c.name;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << c.name << ": " << run.err;
        EXPECT_EQ(run.out, "") << c.name;
    }
}

// Cameras that need more descriptors than the system allows are refused at
// start, saying how many they need and how many are allowed.
TEST(CamsimSite, MoreCamerasThanDescriptorsAllowAreRefused)
{
    const std::string output = commandOutput("ulimit -n 400 && '" CAMSIM_PATH
                                             "' --cameras 4096 --port 0 --rtsp-port 0 --no-discovery 2>&1; echo status $?");
    EXPECT_NE(output.find("need about 8256 open files, and this system allows 400"), std::string::npos) << output;
    EXPECT_NE(output.find("status 1"), std::string::npos) << output;
    EXPECT_EQ(output.find("camera 1 "), std::string::npos) << output;
}

TEST(CamsimSite, SiteFilePrintsTheCommandOfEachProcess)
{
    ScratchFolder folder;
    const std::string file = folder.file("gate.site", "# two hosts\n"
                                                      "site gate\n"
                                                      "\n"
                                                      "process cam-a range 10.1.0.1-10.1.1.244   # 500\n"
                                                      "process cam-a listen 10.1.2.1 cameras 20 port 9000 rtsp-port 9554\n"
                                                      "process 10.0.0.7 range 10.2.0.1-10.2.0.200 cameras 100 stream "
                                                      "1280x720@25 stream 320x240@10 codec h265\n");
    const auto run = CamsimProcess::run({"site", file});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out,
              "cam-a: camsim --site gate --first-camera 1 --cameras 500 --listen-range 10.1.0.1-10.1.1.244 --port 8080 "
              "--rtsp-port 8554\n"
              "cam-a: camsim --site gate --first-camera 501 --cameras 20 --listen 10.1.2.1 --port 9000 --rtsp-port 9554\n"
              "10.0.0.7: camsim --site gate --first-camera 521 --cameras 100 --listen-range 10.2.0.1-10.2.0.200 --port "
              "8080 --rtsp-port 8554 --stream 1280x720@25 --stream 320x240@10 --codec h265\n"
              "# site gate: 620 cameras in 3 processes\n");
}

// A site file that cannot be used: the file and line named, and what is
// wrong there; exit status 2, no command printed.
TEST(CamsimSite, RefusesBadSiteFiles)
{
    const struct {
        const char* name;
        std::string text;
        const char* says; // after "FILE"
    } cases[] = {
        {"empty", "", ": names no site"},
        {"no process", "site a\n", ": lists no process"},
        {"process first", "process h range 10.0.0.1-10.0.0.2\nsite a\n", ":1: a process before the site is named"},
        {"site twice", "site a\nsite b\n", ":2: the site is named twice"},
        {"bad site name", "site a;b\n", ":1: the site needs a name of 1 to 32"},
        {"unknown statement", "site a\ncamera 1\n", ":2: unknown statement \"camera\""},
        {"no host", "site a\nprocess\n", ":2: \"process\" needs a host"},
        {"host with a shell character", "site a\nprocess h$(x) range 10.0.0.1-10.0.0.2\n", ":2: \"process\" needs a host"},
        {"unknown key", "site a\nprocess h range 10.0.0.1-10.0.0.2 colour red\n", ":2: unknown key \"colour\""},
        {"key without value", "site a\nprocess h range\n", ":2: \"range\" needs a value"},
        {"neither range nor listen", "site a\nprocess h cameras 3\n", ":2: a process takes either range"},
        {"both range and listen", "site a\nprocess h range 10.0.0.1-10.0.0.2 listen 10.0.0.9 cameras 1\n",
         ":2: a process takes either range"},
        {"listen without cameras", "site a\nprocess h listen 10.0.0.1\n", ":2: a process with listen needs cameras"},
        {"bad range", "site a\nprocess h range 10.0.0.9-10.0.0.1\n", ":2: range 10.0.0.9-10.0.0.1 ends before"},
        {"range too small", "site a\nprocess h range 10.0.0.1-10.0.0.2 cameras 3\n", ":2: range 10.0.0.1-10.0.0.2 holds 2"},
        {"bad listen", "site a\nprocess h listen ::1 cameras 1\n", ":2: listen needs an IPv4 address"},
        {"too many cameras", "site a\nprocess h listen 10.0.0.1 cameras 5000\n", ":2: cameras needs a whole number"},
        {"ports past the last", "site a\nprocess h listen 10.0.0.1 cameras 10 port 65530\n",
         ":2: port 65530 leaves no port"},
        {"bad stream", "site a\nprocess h listen 10.0.0.1 cameras 1 stream 641x480@25\n", ":2: --stream 641x480@25"},
        {"three streams", "site a\nprocess h listen 10.0.0.1 cameras 1 stream 640x480@25 stream 320x240@5 stream "
                          "320x240@5\n", ":2: stream is given once"},
        {"bad codec", "site a\nprocess h listen 10.0.0.1 cameras 1 codec mjpeg\n", ":2: codec takes h264 or h265"},
        {"rtsp on a camera's port", "site a\nprocess h listen 10.0.0.1 cameras 10 port 8000 rtsp-port 8005\n",
         ":2: rtsp-port 8005 is one of the cameras' ONVIF ports"},
        {"same address and port twice", "site a\nprocess h range 10.0.0.1-10.0.0.9\n\nprocess h listen 10.0.0.5 "
                                        "cameras 2 port 8080 rtsp-port 9000\n", ":4: takes an address and port of line 2"},
        {"everywhere and a range", "site a\nprocess h range 10.0.0.1-10.0.0.9\nprocess h listen 0.0.0.0 cameras 2 "
                                   "port 8000 rtsp-port 8554\n", ":3: takes an address and port of line 2"},
        {"past the last camera number", "site a\n" + [] {
                                                std::string lines;
                                                for (int k = 0; k < 17; ++k)
                                                    lines += "process h" + std::to_string(k)
                                                        + " range 10.0.0.1-10.0.15.255\n";
                                                return lines;
                                            }(),
         ":18: the site passes 65535 cameras"},
        {"line too long", "site a\n#" + std::string(2000, 'x') + "\n", ":2: line longer than 1024"},
    };
    ScratchFolder folder;
    for (const auto& c : cases) {
        const std::string file = folder.file("bad.site", c.text);
        const auto run = CamsimProcess::run({"site", file});
        EXPECT_EQ(run.status, 2) << c.name;
        EXPECT_NE(run.err.find(file + c.says), std::string::npos) << c.name << ": " << run.err;
        EXPECT_EQ(run.out, "") << c.name;
    }
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"site"}, {"site", "a", "b"}, {"site", "--help"}, {"site", folder.file("x", "") + ".missing"}}) {
        const auto run = CamsimProcess::run(args);
        EXPECT_EQ(run.status, 2) << args.size();
        EXPECT_NE(run.err.find("camsim site: "), std::string::npos) << run.err;
    }
    const std::string large = folder.file("large.site", "site a\n" + std::string(1024 * 1024, '\n'));
    const auto run = CamsimProcess::run({"site", large});
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find(large + ": larger than 1048576 bytes"), std::string::npos) << run.err;
}

std::string sourceFile(const std::string& path)
{
    std::ifstream in(std::string(SOURCE_DIR) + "/" + path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The example site of the README is one the site command takes: 10,000
// cameras over 10 hosts.
TEST(CamsimSite, TheExampleSiteLaysTenThousandCamerasOverTenHosts)
{
    const auto run = CamsimProcess::run({"site", std::string(SOURCE_DIR) + "/packaging/example.site"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("cam10: camsim --site plant-north --first-camera 9001 --cameras 1000"), std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("# site plant-north: 10000 cameras in 10 processes"), std::string::npos) << run.out;
}

// The recipes that run camsim on many hosts: each takes the password at run
// time and bakes none in; the StatefulSet numbers each replica's cameras
// from its ordinal.
TEST(CamsimSite, RecipesTakeThePasswordAtRunTime)
{
    const std::string containerfile = sourceFile("packaging/Containerfile");
    for (const char* step : {"FROM docker.io/library/debian:bookworm-slim AS build", "apt-get install",
                             "libgstrtspserver-1.0-dev", "cmake --build /build --target camsim",
                             "COPY --from=build /build/bin/camsim /usr/local/bin/camsim", "USER 65534",
                             "--password-file", "/run/secrets/camsim-password"})
        EXPECT_NE(containerfile.find(step), std::string::npos) << step;
    const std::string unit = sourceFile("packaging/camsim@.service");
    for (const char* line : {"EnvironmentFile=/etc/camsim/%i.conf", "LoadCredential=password:/etc/camsim/password",
                             "--password-file ${CREDENTIALS_DIRECTORY}/password", "LimitNOFILE=", "DynamicUser=yes"})
        EXPECT_NE(unit.find(line), std::string::npos) << line;
    const std::string statefulSet = sourceFile("packaging/camsim-statefulset.yaml");
    EXPECT_NE(statefulSet.find("secretName: camsim-password"), std::string::npos);

    // No password of camsim's anywhere in them, nor its setting file copied in.
    const std::string password = sourceFile("tools/camsim/camsim.password").substr(0, 4);
    for (const std::string* recipe : {&containerfile, &unit, &statefulSet}) {
        EXPECT_EQ(recipe->find(password), std::string::npos);
        EXPECT_EQ(recipe->find("camsim.password"), std::string::npos);
        EXPECT_EQ(std::regex_search(*recipe, std::regex("(ENV|ARG)[^\n]*(PASSWORD|password)")), false);
    }

    // The replica's start line, run by a shell as the pod's would be, with
    // camsim's place taken by echo: replica 3 of 1,000 cameras starts at 3001.
    const std::smatch script = [&] {
        std::smatch match;
        std::regex_search(statefulSet, match, std::regex("- >-\n((?:              [^\n]*\n)+)"));
        return match;
    }();
    ASSERT_FALSE(script.empty()) << statefulSet;
    std::string line = std::regex_replace(script[1].str(), std::regex("\n *"), " ");
    line = std::regex_replace(line, std::regex("exec /usr/local/bin/camsim"), "echo");
    EXPECT_NE(commandOutput("HOSTNAME=camsim-3 SITE=north CAMERAS=1000 sh -c '" + line + "'")
                  .find("--site north --cameras 1000 --first-camera 3001 "),
              std::string::npos)
        << line;
}

} // namespace

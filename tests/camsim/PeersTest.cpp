// camsim against clients written by others, each on loopback: node-onvif
// finds the cameras by a unicast Probe, sets each up and fetches a snapshot
// (Digest); the npm package onvif reads and sets the imaging values, reads
// the PTZ options and receives a motion through a pull point; curl logs in
// by Digest (SHA-256 and MD5) with a SOAP 1.1 request and fetches a
// snapshot; ffprobe decodes the snapshots.
#include "CamsimProcess.h"
#include "LogLines.h"
#include "OnvifRequest.h"
#include "RawConnection.h"
#include "TextOf.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <stdexcept>
#include <thread>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;


// Runs one of the node scripts and returns the JSON object it prints. Missing packages throw
// before node is started, with a hint on how to get them. Output that is no object, or that has an
// "error" member, only marks the test as failed: the caller still gets an object, perhaps an empty
// one, and its lookups then give empty strings and zeros. The script's standard error is dropped,
// so it has to report its errors in the JSON.
QJsonObject runScript(const std::string& script, const std::string& arguments)
{
    if (!fs::is_directory(NODE_MODULES "/onvif") || !fs::is_directory(NODE_MODULES "/node-onvif"))
        throw std::runtime_error(NODE_MODULES " lacks onvif or node-onvif: ./test.sh fetches the test data "
                                              "(scripts/test-data.sh)");
    const std::string out =
        commandOutput("node '" SCRIPTS "/" + script + "' '" NODE_MODULES "' " + arguments + " 2>/dev/null");
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(out));
    EXPECT_TRUE(document.isObject()) << out;
    EXPECT_FALSE(document.object().contains("error")) << out;
    return document.object();
}

// A value that is missing or not a string gives an empty string, so a wrong answer fails in the
// comparison and does not throw.
std::string text(const QJsonValue& value)
{
    return value.toString().toStdString();
}

// "codec,width,height" of a picture file, as ffprobe reads it.
std::string probePicture(const std::string& file)
{
    std::string out = commandOutput("ffprobe -v error -select_streams v:0 -show_entries stream=codec_name,width,height -of csv=p=0 '"
                          + file + "'");
    // The line end ffprobe prints is cut off so that callers can compare with "mjpeg,640,480"
    // directly.
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
        out.pop_back();
    return out;
}

// A directory for one test's files, removed with all its contents at the end of the scope. The
// process id in its name keeps test programs running side by side apart. Within one program the
// name is the same each time, so two of these must not be alive at once.
class Scratch {
public:
    Scratch() : path_(fs::temp_directory_path() / ("camsim-peers-" + std::to_string(getpid()))) { fs::create_directories(path_); }
    ~Scratch() { fs::remove_all(path_); }
    std::string file(const std::string& name) const { return (path_ / name).string(); }

private:
    fs::path path_;
};

std::string rtspPort(const CameraAddresses& camera)
{
    const std::string& uri = camera.mainUri; // rtsp://127.0.0.1:PORT/...
    const auto colon = uri.rfind(':');
    return uri.substr(colon + 1, uri.find('/', colon) - colon - 1);
}

TEST(CamsimPeers, NodeOnvifFindsEveryCameraSetsItUpAndFetchesASnapshot)
{
    Scratch scratch;
    CamsimProcess camsim(2, {"--discovery-port", "0"});
    const std::string picture = scratch.file("snapshot.jpg");
    // The script gets the discovery port as camsim reports it, since the process was started with
    // 0, then the login and the file the snapshot is to be written to.
    const QJsonObject result = runScript("node_onvif_probe.mjs", std::to_string(camsim.discoveryPort()) + " root wren '"
                                                                     + picture + "'");
    const QJsonArray found = result.value("found").toArray();
    // The count is asserted, not just expected, because the loop is written for exactly two
    // cameras.
    ASSERT_EQ(found.size(), 2);
    for (const QJsonValue& value : found) {
        const QJsonObject camera = value.toObject();
        const std::string xaddr = text(camera.value("xaddrs").toArray()[0]);
        // The cameras may answer the Probe in either order, so the device address decides which
        // one this is. Any address that is not the first camera's is taken for the second's, and
        // the next line then fails if it is neither.
        const int k = xaddr == camsim.camera(0).deviceUrl ? 0 : 1;
        EXPECT_EQ(xaddr, camsim.camera(k).deviceUrl);
        // The scope keeps its percent escape, and names count from 1: k = 0 gives "Camera%201".
        EXPECT_EQ(text(camera.value("name")), "Camera%20" + std::to_string(k + 1));
        EXPECT_EQ(text(camera.value("hardware")), "camsim");
        EXPECT_EQ(text(camera.value("location")), "bench");
        EXPECT_EQ(text(camera.value("urn")).rfind("urn:uuid:", 0), 0u);
        const QJsonArray profiles = camera.value("profiles").toArray();
        ASSERT_EQ(profiles.size(), 2);
        const QJsonObject main = profiles[0].toObject();
        EXPECT_EQ(text(main.value("token")), "main");
        EXPECT_EQ(main.value("width").toInt(), 640);
        EXPECT_EQ(main.value("height").toInt(), 480);
        EXPECT_EQ(text(main.value("rtsp")), camsim.camera(k).mainUri);
        // UDP and RTSP transport share one address; only the HTTP one below differs, by its scheme
        // on the same port.
        EXPECT_EQ(text(main.value("udp")), camsim.camera(k).mainUri);
        EXPECT_EQ(text(main.value("http")), "http://127.0.0.1:" + rtspPort(camsim.camera(k)) + "/camera"
                                                + std::to_string(k + 1) + "/main");
        EXPECT_EQ(text(main.value("snapshot")),
                  "http://127.0.0.1:" + std::to_string(camsim.onvifPort(k)) + "/camsim/snapshot/main");
        EXPECT_EQ(text(profiles[1].toObject().value("token")), "sub");
    }
    EXPECT_EQ(text(result.value("snapshot").toObject().value("type")), "image/jpeg");
    EXPECT_EQ(probePicture(picture), "mjpeg,640,480");
}

// The log shows when the client's pull waits: then the motion starts.
TEST(CamsimPeers, OnvifClientSetsImagingReadsPtzOptionsAndReceivesMotion)
{
    // The order of these locals matters when the test ends, early or not. The client's future goes
    // first and waits for its thread, then camsim stops, and only then is the directory with its
    // log removed.
    Scratch scratch;
    const std::string log = scratch.file("camsim.log");
    CamsimProcess camsim(1, {"--log", log});
    // The client runs on its own thread because it blocks while it waits for events, and the
    // motion has to be started meanwhile. Anything runScript throws there comes out again at
    // client.get().
    auto client = std::async(std::launch::async, [&] {
        return runScript("onvif_recorder.mjs", "127.0.0.1 " + std::to_string(camsim.onvifPort()) + " root wren");
    });
    const auto pulls = [&] { return logLinesWith(log, {"\"PullMessages\""}).size(); };
    // Waits for the second logged pull, so that both Initialized messages come before the change
    // the motion makes. A client that ends early or 60 seconds without a second pull also end the
    // loop, and the checks below then show what is wrong.
    for (auto deadline = std::chrono::steady_clock::now() + 60s;
         pulls() < 2 && client.wait_for(0s) != std::future_status::ready && std::chrono::steady_clock::now() < deadline;)
        std::this_thread::sleep_for(20ms);
    HttpCall motion;
    motion.path = "/camsim/motion?seconds=1";
    motion.contentType = "text/plain";
    ASSERT_EQ(withDigest(camsim.onvifPort(), motion).status, 200);
    ASSERT_EQ(client.wait_for(90s), std::future_status::ready);
    const QJsonObject result = client.get();

    const QJsonObject imaging = result.value("imaging").toObject();
    // 50 is the value before the client sets anything; 70 and 30 are what it reads back
    // afterwards. A missing number would read as 0 and fail.
    EXPECT_EQ(imaging.value("before").toObject().value("brightness").toInt(), 50);
    EXPECT_EQ(imaging.value("after").toObject().value("brightness").toInt(), 70);
    EXPECT_EQ(imaging.value("after").toObject().value("contrast").toInt(), 30);

    const QJsonObject ptz = result.value("ptz").toObject();
    EXPECT_EQ(text(ptz.value("token")), "ptz_config");
    bool fov = false;
    for (const QJsonValue& space : ptz.value("spaces").toArray())
        fov = fov || text(space) == "http://www.onvif.org/ver10/tptz/PanTiltSpaces/TranslationSpaceFov";
    EXPECT_TRUE(fov);

    std::vector<std::string> seen;
    for (const QJsonValue& value : result.value("events").toArray()) {
        const QJsonObject event = value.toObject();
        seen.push_back(text(event.value("topic")) + " " + text(event.value("operation")) + " "
                       + text(event.value("name")) + "=" + text(event.value("value")));
    }
    // The whole list is compared, so a missing, extra or reordered event fails. Each topic first
    // reports its state as false and then the change to true; the end of the motion is not among
    // the events expected.
    EXPECT_EQ(seen, (std::vector<std::string>{
                        "tns1:VideoSource/MotionAlarm Initialized State=false",
                        "tns1:RuleEngine/CellMotionDetector/Motion Initialized IsMotion=false",
                        "tns1:VideoSource/MotionAlarm Changed State=true",
                        "tns1:RuleEngine/CellMotionDetector/Motion Changed IsMotion=true",
                    }));
}

// curl logs in by Digest with the algorithm the camera offers first, a SOAP
// 1.1 request gets its answer in 1.1, a wrong password is refused, and a
// snapshot comes at the profile's size.
TEST(CamsimPeers, CurlLogsInByDigest)
{
    Scratch scratch;
    const std::string soap11 =
        "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body>"
        "<GetDeviceInformation xmlns=\"http://www.onvif.org/ver10/device/wsdl\"/></s:Body></s:Envelope>";
    const struct {
        const char* algorithm;
        std::vector<std::string> options;
    } cases[] = {{"SHA-256", {}}, {"MD5", {"--digest-algorithm", "MD5"}}};
    for (const auto& c : cases) {
        // The algorithm is an option at start, so each case has a camsim process of its own.
        CamsimProcess camsim(1, c.options);
        const std::string url = "http://127.0.0.1:" + std::to_string(camsim.onvifPort());
        const std::string trace = scratch.file("trace");
        const auto curl = [&](const std::string& user, const std::string& rest) {
            // The -w format puts the status after the body on a line of its own, so the last three
            // characters of the output are the code. It is the code of the final answer, so the
            // 401 that opens a Digest login does not show. Each call overwrites the trace file,
            // which must therefore be read before the next call.
            return commandOutput("curl -s -v --digest -u " + user + " -w '\\n%{http_code}' " + rest + " 2>'" + trace + "'");
        };
        const std::string answer =
            curl("root:wren", "-H 'Content-Type: text/xml; charset=utf-8' --data '" + soap11 + "' " + url + "/onvif/device_service");
        EXPECT_EQ(answer.substr(answer.size() - 3), "200") << c.algorithm << ": " << answer;
        EXPECT_NE(answer.find("http://schemas.xmlsoap.org/soap/envelope/"), std::string::npos) << c.algorithm;
        EXPECT_NE(answer.find("<tds:Model>camsim</tds:Model>"), std::string::npos) << c.algorithm;
        std::ifstream in(trace);
        const std::string sent((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // The verbose trace holds the headers of the exchange, and these name the Digest
        // algorithm.
        EXPECT_NE(sent.find(std::string("algorithm=") + c.algorithm), std::string::npos) << sent;

        const std::string refused = curl("root:wrong", "-H 'Content-Type: text/xml' --data '" + soap11 + "' " + url
                                                           + "/onvif/device_service");
        EXPECT_EQ(refused.substr(refused.size() - 3), "401") << c.algorithm;

        // The algorithm is part of the file name, so the second case cannot pass on the picture
        // the first one left.
        const std::string picture = scratch.file(std::string("sub-") + c.algorithm + ".jpg");
        const std::string fetched = curl("root:wren", "-o '" + picture + "' " + url + "/camsim/snapshot/sub");
        EXPECT_EQ(fetched.substr(fetched.size() - 3), "200") << c.algorithm;
        EXPECT_EQ(probePicture(picture), "mjpeg,352,240") << c.algorithm;
    }
}

// A hundred curl runs, each its own connection closed by curl after its
// answer (with no "Connection: close"): camsim lets each go, and holds no
// more descriptors than before.
TEST(CamsimPeers, CurlsConnectionsAreLetGo)
{
    CamsimProcess camsim(1);
    const std::string url = "http://127.0.0.1:" + std::to_string(camsim.onvifPort());
    // One request goes ahead of the count, so that camsim has already served a connection when it
    // is taken. A plain GET is refused here with 405, which also shows that the server is up.
    EXPECT_EQ(commandOutput("curl -s -o /dev/null -w '%{http_code}' " + url + "/onvif/device_service"), "405");
    const int before = openDescriptors(camsim.pid());
    const std::string codes = commandOutput("for k in $(seq 100); do curl -s -o /dev/null -w '%{http_code} ' " + url
                                            + "/nothing/$k; done");
    std::string all404;
    for (int k = 0; k < 100; ++k)
        all404 += "404 ";
    // Each run prints its code and a space, so a hundred answers make "404 " a hundred times over.
    // One failed connection would break the row.
    EXPECT_EQ(codes, all404);
    // Well before any time-out of camsim's own.
    int after = 0;
    // Closing may lag behind curl's exit, so the count is read again until it is back to the
    // earlier figure or five seconds have passed. The last count is kept for the failure text.
    EXPECT_TRUE(waitFor([&] { return (after = openDescriptors(camsim.pid())) <= before; }, std::chrono::seconds(5)))
        << after << " descriptors open, " << before << " before";
    // After the hundred connections camsim still has to answer as it did at the start.
    EXPECT_EQ(commandOutput("curl -s -o /dev/null -w '%{http_code}' " + url + "/onvif/device_service"), "405");
}

} // namespace

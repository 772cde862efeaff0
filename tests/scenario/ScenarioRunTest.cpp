// orvane-run against real jobsim and camsim children: what a scenario does
// reaches the stand-ins, and its verdicts, exit code and reports say what
// came back.
#include "CamsimProcess.h"
#include "CameraDevice.h"
#include "JobsimLog.h"
#include "JobsimProcess.h"
#include "LoopbackPort.h"
#include "RunnerProcess.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <thread>


#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

namespace {

constexpr const char* Password = "gate-secret-7";

// Camera, device commands, a preset and an alarm line: what a tester does
// with one camera.
constexpr const char* GateScenario = R"(name: gate camera
settings:
  JobTimeoutSeconds: 5
  CameraTimeoutSeconds: 5
steps:
  - job-server: "127.0.0.1:${JOB_PORT}"
  - add-camera: {ip: 127.0.0.1, port: "${CAMERA_PORT}", account: root, password: "${PASSWORD}", node-key: "A3!B1!C1!D1"}
    expect: {stream: paused}
  - play:
    expect: {stream: live, fps: 5}
  - pan-left: 0.3
  - do-on:
    expect: {type: none}
  - preset-save: {no: 3, name: Gate}
    expect: {type: none}
  - send-alarm: {to: "127.0.0.1:${ALARM_PORT}", location: Gate}
)";

class ScenarioRun : public ::testing::Test {
protected:
    std::vector<std::string> args(const JobsimProcess& jobsim, const CamsimProcess& camsim)
    {
        return {folder.write("gate.yaml", GateScenario),
                "--set", "JOB_PORT=" + std::to_string(jobsim.port()),
                "--set", "CAMERA_PORT=" + std::to_string(camsim.onvifPort()),
                "--set", "ALARM_PORT=" + std::to_string(jobsim.alarmPort()),
                "--set", std::string("PASSWORD=") + Password,
                "--junit", folder.path() + "/junit.xml",
                "--report", folder.path() + "/report"};
    }

    ScratchFolder folder;
    std::string passwordFile = folder.write("camera.password", Password);
    std::string jobLog = folder.path() + "/jobsim.log";
};

TEST_F(ScenarioRun, EveryStepReachesTheStandInsAndHolds)
{
    JobsimProcess jobsim({"--alarm-port", "0", "--log", jobLog});
    CamsimProcess camsim(1, {"--password-file", passwordFile});

    const RunnerOutcome run = runScenario(args(jobsim, camsim));
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;

    // What jobsim received: the device's output switched on, the preset
    // saved, each with the camera's node key.
    std::vector<LoggedRequest> requests;
    for (LoggedRequest& logged : readJobsimLog(jobLog))
        if (logged.msgtype == "ExecParameter")
            requests.push_back(std::move(logged));
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(requests[0].innerValue("Command"), "SetDOon");
    EXPECT_EQ(requests[0].innerValue("NodeKey"), "A3!B1!C1!D3");
    EXPECT_EQ(requests[1].innerValue("Command"), "SetPreset");
    EXPECT_EQ(requests[1].innerValue("PresetNo"), "3");
    EXPECT_EQ(requests[1].innerValue("PresetName"), "Gate");
    std::ifstream log(jobLog);
    const std::string logText((std::istreambuf_iterator<char>(log)), {});
    EXPECT_NE(logText.find("\"alarm\":\"CH:Gate#AD:1\""), std::string::npos) << logText;

    const std::string junit = junitAsRead(folder.path() + "/junit.xml");
    EXPECT_NE(junit.find("tests 7\n"), std::string::npos) << junit;
    EXPECT_NE(junit.find("failures 0\n"), std::string::npos) << junit;
    EXPECT_NE(junit.find("times agree"), std::string::npos) << junit;

    // The page stands alone, shows the picture at the camera expectations,
    // and the password appears nowhere.
    const std::string page = folder.read("report/index.html");
    EXPECT_EQ(page.find("<script"), std::string::npos);
    EXPECT_NE(page.find("src=\"data:image/png;base64,"), std::string::npos);
    EXPECT_NE(page.find("ExecParameter SetDOon"), std::string::npos);
    EXPECT_TRUE(std::filesystem::exists(folder.path() + "/report/step-3.png"));
    for (const std::string& text : {run.out, run.err, page, folder.read("junit.xml")})
        EXPECT_EQ(text.find(Password), std::string::npos);
}

TEST_F(ScenarioRun, ARefusedCommandFailsThatStepOnly)
{
    JobsimProcess jobsim({"--alarm-port", "0", "--refuse", "SetDOon=E"});
    CamsimProcess camsim(1, {"--password-file", passwordFile});

    const RunnerOutcome run = runScenario(args(jobsim, camsim));
    EXPECT_EQ(run.exitCode, 1) << run.out << run.err;

    const std::string junit = junitAsRead(folder.path() + "/junit.xml");
    EXPECT_NE(junit.find("tests 7\n"), std::string::npos) << junit;
    EXPECT_NE(junit.find("failures 1\n"), std::string::npos) << junit;
    // Exactly the do-on step, its message naming the command, the expected
    // and the received type; the steps after it still ran and held.
    const std::string file = folder.path() + "/gate.yaml";
    EXPECT_NE(junit.find("case 5 do-on (" + file + ":12:5)|failed|step 5 do-on at " + file +
                         ":12:5: ExecParameter SetDOon: expected reply type none, received E\n"),
              std::string::npos)
        << junit;
    EXPECT_NE(junit.find("case 6 preset-save (" + file + ":14:5)|passed|"), std::string::npos) << junit;
    EXPECT_NE(junit.find("case 7 send-alarm (" + file + ":16:5)|passed|"), std::string::npos) << junit;
}

// A device command or job as jobsim received it: its command and the values
// it carried beyond the device's own ("SetPreset PresetNo=3 PresetName=Gate").
std::string sent(const LoggedRequest& request)
{
    static const std::set<std::string> device{"NodeKey",       "Command",     "ServiceID",     "DeviceLib",
                                              "NetworkIP",     "NetworkPort", "DeviceAccount", "DevicePassword",
                                              "DeviceNode",    "NLSLocale"};
    std::string text = request.msgtype == "ExecParameter" ? request.innerValue("Command") : request.command;
    for (const auto& [name, value] : request.inner)
        if (!device.count(name))
            text += " " + name + "=" + value;
    return text;
}

// Each job step, in one scenario on one camera, sends what the window's
// control sends for it, in the same order; a query reads back what the
// settings before it left on the device.
TEST_F(ScenarioRun, JobStepsSendWhatTheWindowSends)
{
    struct Case {
        const char* step;
        std::vector<std::string> requests;
    };
    const Case cases[] = {
        {"  - set-video: {contrast: 20, hue: -5, brightness: 40, saturation: 60}\n    expect: {type: none}\n",
         {"SetVideo Compression=5 Rotation=0",
          "SetQuality Contrast=20 Hue=-5 Bright=40 Saturation=60 Compression=5 Rotation=0"}},
        // The other values stay where the step before left them.
        {"  - compression: 2\n",
         {"SetVideo Compression=2 Rotation=0",
          "SetQuality Contrast=20 Hue=-5 Bright=40 Saturation=60 Compression=2 Rotation=0"}},
        {"  - rotation: 3\n",
         {"SetVideo Compression=2 Rotation=3",
          "SetQuality Contrast=20 Hue=-5 Bright=40 Saturation=60 Compression=2 Rotation=3"}},
        {"  - query-quality:\n    expect: {fields: {Contrast: \"20\", Compression: \"2\", Rotation: \"3\"}}\n",
         {"QueryQuality CameraType=54"}},
        // Save: the name in the database, then on the device, its names read
        // again and its patrol list sent.
        {"  - preset-save: {no: 3, name: Gate}\n    expect: {type: none}\n",
         {"SavePreset PresetNo=3 PresetName=Gate", "SetPreset PresetNo=3 PresetName=Gate", "GetConfig",
          "SetPatrolList PatrolList=sselloc=2"}},
        // A new name for the position: the device's position of the old one
        // (counted from 0) is removed first.
        {"  - preset-save: {no: 3, name: Porch}\n",
         {"SavePreset PresetNo=3 PresetName=Porch", "RemovePreset PresetNo=2 PresetName=Porch",
          "SetPreset PresetNo=3 PresetName=Porch", "GetConfig", "SetPatrolList PatrolList=sselloc=2"}},
    };
    JobsimProcess jobsim({"--alarm-port", "0", "--log", jobLog});
    CamsimProcess camsim(1, {"--password-file", passwordFile});
    std::string scenario = R"(name: job steps
settings:
  JobTimeoutSeconds: 5
  CameraTimeoutSeconds: 5
steps:
  - job-server: "127.0.0.1:${JOB_PORT}"
  - add-camera: {ip: 127.0.0.1, port: "${CAMERA_PORT}", password: "${PASSWORD}", device-key: 54}
)";
    for (const Case& row : cases)
        scenario += row.step;
    const RunnerOutcome run = runScenario({folder.write("jobs.yaml", scenario), "--set",
                                           "JOB_PORT=" + std::to_string(jobsim.port()), "--set",
                                           "CAMERA_PORT=" + std::to_string(camsim.onvifPort()), "--set",
                                           std::string("PASSWORD=") + Password});
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;

    std::vector<std::string> received;
    for (const LoggedRequest& request : readJobsimLog(jobLog))
        if (request.command != "LoadPresetByNodeKey") // the add's
            received.push_back(sent(request));
    std::size_t at = 0;
    for (const Case& row : cases)
        for (const std::string& expected : row.requests) {
            ASSERT_LT(at, received.size()) << row.step;
            EXPECT_EQ(received[at++], expected) << row.step;
        }
    EXPECT_EQ(at, received.size());
}

// The head's position, asked of camsim over ONVIF after each move: where
// each move leaves it holds; a position the head never reaches fails that
// step with where the camera says it is (wherever the stop caught it).
TEST_F(ScenarioRun, TheHeadPositionIsWhatTheCameraTells)
{
    CamsimProcess camsim(1, {"--password-file", passwordFile});
    const std::string scenario = folder.write("head.yaml", R"(name: head
steps:
  - add-camera: {ip: 127.0.0.1, port: "${CAMERA_PORT}", password: "${PASSWORD}"}
  - pan-left:
    expect: {position: {pan: "<0"}}
  - tilt-up:
    expect: {position: {tilt: ">0"}}
  - zoom-in:
    expect: {position: {zoom: ">0", pan: "<0"}}
  - home:
    expect: {position: {pan: 0, tilt: 0, zoom: 0}}
  - pan-right: 0.2
    expect: {position: {pan: ">0.5"}}
    timeout: 1
)");
    const RunnerOutcome run = runScenario({scenario, "--set", "CAMERA_PORT=" + std::to_string(camsim.onvifPort()),
                                           "--set", std::string("PASSWORD=") + Password, "--junit",
                                           folder.path() + "/junit.xml"});
    EXPECT_EQ(run.exitCode, 1) << run.out << run.err;
    const std::string junit = junitAsRead(folder.path() + "/junit.xml");
    EXPECT_NE(junit.find("tests 6\nfailures 1\n"), std::string::npos) << junit;
    EXPECT_NE(junit.find("case 5 home (" + scenario + ":10:5)|passed|"), std::string::npos) << junit;
    EXPECT_NE(junit.find("case 6 pan-right (" + scenario + ":12:5)|failed|step 6 pan-right at " + scenario +
                         ":12:5: expected the head at pan >0.5, the camera tells pan "),
              std::string::npos)
        << junit;
}

// Three devices from a rows file, the second given a password its camera
// refuses: three test cases, that one failed with the camera's answer, the
// others passed.
TEST_F(ScenarioRun, EachRowIsACaseOfItsOwn)
{
    JobsimProcess jobsim({"--alarm-port", "0"});
    CamsimProcess camsim(3, {"--password-file", passwordFile});
    const std::string scenario = folder.write("devices.yaml", R"(name: devices
settings:
  CameraTimeoutSeconds: 5
steps:
  - job-server: "127.0.0.1:${JOB_PORT}"
  - add-camera: {ip: 127.0.0.1, port: "${CAMERA_PORT}", password: "${CAMERA_PASSWORD}", node-key: "${NODE}"}
    expect: {stream: paused}
  - do-off:
    expect: {type: none}
)");
    std::string rows = "CAMERA_PORT,CAMERA_PASSWORD,NODE\n";
    for (int k = 0; k < 3; ++k)
        rows += std::to_string(camsim.onvifPort(k)) + "," + (k == 1 ? "wrong" : Password) + ",A" +
                std::to_string(k + 1) + "!B1!C1!D1\n";
    const RunnerOutcome run = runScenario({scenario, "--rows", folder.write("devices.csv", rows), "--set",
                                           "JOB_PORT=" + std::to_string(jobsim.port()), "--junit",
                                           folder.path() + "/junit.xml"});
    EXPECT_EQ(run.exitCode, 1) << run.out << run.err;

    const std::string junit = junitAsRead(folder.path() + "/junit.xml");
    EXPECT_NE(junit.find("tests 3\n"), std::string::npos) << junit;
    EXPECT_NE(junit.find("failures 1\n"), std::string::npos) << junit;
    const std::string rowsFile = folder.path() + "/devices.csv";
    EXPECT_NE(junit.find("case row 1 (" + rowsFile + ":2)|passed|"), std::string::npos) << junit;
    EXPECT_NE(junit.find("case row 3 (" + rowsFile + ":4)|passed|"), std::string::npos) << junit;
    const std::size_t failed = junit.find("case row 2 (" + rowsFile + ":3)|failed|step 2 add-camera at");
    ASSERT_NE(failed, std::string::npos) << junit;
    EXPECT_NE(junit.find("NotAuthorized", failed), std::string::npos) << junit;
    EXPECT_EQ(junit.find(Password), std::string::npos);
}

// Every device of an Access catalogue is a case: loaded, picked by its
// location, its camera added and its output switched on.
TEST_F(ScenarioRun, EachDeviceOfTheCatalogueIsACase)
{
    const std::string jobLog = folder.path() + "/jobs.log";
    JobsimProcess jobsim({"--log", jobLog});
    CamsimProcess camsim(2, {"--password-file", passwordFile});
    const std::vector<Device> devices{cameraDevice("A1!B1!C1!D1", "Gate", camsim.onvifPort(0), Password),
                                      cameraDevice("A2!B1!C1!D1", "Porch", camsim.onvifPort(1), Password)};
    writeAccessCatalogue(folder.path() + "/Catalogue.mdb", devices);
    // The console finds an Access file by its name in the DB folder beside
    // its program's folder; this one is named from there.
    const std::string name =
        std::filesystem::relative(folder.path() + "/Catalogue.mdb", ORVANE_DB_DIR).string();
    const std::string scenario = folder.write("catalogue.yaml", R"(name: catalogue
for-each-device: {kind: access, name: "${CATALOGUE}"}
steps:
  - job-server: "127.0.0.1:${JOB_PORT}"
  - load-catalogue: {kind: access, name: "${CATALOGUE}"}
  - pick-device: "${Location}"
  - add-camera:
    expect: {stream: paused}
  - do-on:
    expect: {type: none}
)");
    const RunnerOutcome run = runScenario({scenario, "--set", "CATALOGUE=" + name, "--set",
                                           "JOB_PORT=" + std::to_string(jobsim.port()), "--junit",
                                           folder.path() + "/junit.xml"});
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;

    const std::string junit = junitAsRead(folder.path() + "/junit.xml");
    EXPECT_NE(junit.find("tests 2\nfailures 0\n"), std::string::npos) << junit;
    EXPECT_NE(junit.find("case device 1 (Gate)|passed|"), std::string::npos) << junit;
    EXPECT_NE(junit.find("case device 2 (Porch)|passed|"), std::string::npos) << junit;
    std::vector<std::string> switched;
    for (const LoggedRequest& logged : readJobsimLog(jobLog))
        if (logged.innerValue("Command") == "SetDOon")
            switched.push_back(logged.innerValue("NodeKey"));
    EXPECT_EQ(switched, (std::vector<std::string>{"A1!B1!C1!D3", "A2!B1!C1!D3"}));
    for (const std::string& text : {run.out, run.err, junit})
        EXPECT_EQ(text.find(Password), std::string::npos);
}

// A connection to 127.0.0.1:port, tried until the runner listens there (at
// most 10 s); -1 when it never did.
int connectWhenListening(std::uint16_t port)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
            return fd;
        ::close(fd);
        // The runner has not bound the port yet: it is starting.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return -1;
}

// Peers of the runner's alarm listener that flood it and that say nothing:
// it takes a bounded part of each and goes on serving the next.
TEST_F(ScenarioRun, TheAlarmListenerOutlastsAFloodAndASilentPeer)
{
    std::uint16_t port = 0;
    ::close(bindLoopback(port)); // a free port for the runner to listen on
    const std::string scenario = folder.write("alarms.yaml", R"(name: alarms
steps:
  - listen-alarms: "${ALARM_PORT}"
  - wait: {until: alarm}
    timeout: 10
  - send-alarm: {to: "127.0.0.1:${ALARM_PORT}", location: Gate}
    expect: {alarm: Gate}
    timeout: 10
)");
    // 64 KiB without a line end, the connection kept open; then a connection
    // that sends nothing; both stay open until the run ends, past the
    // listener's 2 s for a connection.
    int flood = -1;
    int silent = -1;
    std::thread peers([port, &flood, &silent] {
        flood = connectWhenListening(port);
        const std::string bytes(64 * 1024, 'A');
        if (flood >= 0)
            (void)!::send(flood, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        silent = connectWhenListening(port);
    });
    const RunnerOutcome run = runScenario({scenario, "--set", "ALARM_PORT=" + std::to_string(port)});
    peers.join();
    ::close(flood);
    ::close(silent);
    EXPECT_GE(flood, 0);
    EXPECT_GE(silent, 0);
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
}

} // namespace

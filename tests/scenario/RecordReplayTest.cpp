// A session done in the real window (offscreen, the streaming player, a real
// camsim and jobsim, an Access catalogue) is recorded as a scenario, and
// orvane-run replays it against fresh stand-ins with every verdict passing.
#include "CamsimProcess.h"
#include "CameraDevice.h"
#include "ConsoleSettings.h"
#include "Form1.h"
#include "FormControls.h"
#include "JobsimProcess.h"
#include "RecordingDialogs.h"
#include "RunnerProcess.h"
#include "StreamingPlayer.h"
#include "Trace.h"
#include "TraceWindow.h"
#include "TracingPlayer.h"
#include "WaitForEvents.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>

namespace {

constexpr const char* Password = "porch-secret-3";

// The recorded text with the recording's job server and camera put back as
// the fresh ones, and its catalogue named from the DB folder beside orvane-run.
std::string movedTo(std::string text, int oldJob, int newJob, int oldCamera, int newCamera,
                    const std::string& catalogue)
{
    text = std::regex_replace(text, std::regex("127\\.0\\.0\\.1:" + std::to_string(oldJob) + "\""),
                              "127.0.0.1:" + std::to_string(newJob) + "\"");
    text = std::regex_replace(text, std::regex("port: \"" + std::to_string(oldCamera) + "\""),
                              "port: \"" + std::to_string(newCamera) + "\"");
    const std::string name = std::filesystem::relative(catalogue, ORVANE_DB_DIR).string();
    return std::regex_replace(text, std::regex("name: \"Catalogue\\.mdb\""), "name: \"" + name + "\"");
}

TEST(RecordedSession, ReplaysTenTimesAgainstFreshStandIns)
{
    ScratchFolder folder;
    const std::string passwordFile = folder.write("camera.password", Password);
    const std::string recording = folder.path() + "/session.yaml";
    const std::string catalogue = folder.path() + "/DB/Catalogue.mdb";
    const std::string traced = folder.path() + "/traced.yaml";
    int jobPort = 0;
    int cameraPort = 0;
    {
        JobsimProcess jobsim;
        CamsimProcess camsim(1, {"--password-file", passwordFile});
        jobPort = jobsim.port();
        cameraPort = camsim.onvifPort();

        // The catalogue beside the program's folder holds the camera.
        const Device porch = cameraDevice("A7!B1!C1!D1", "Porch", cameraPort, Password);
        std::filesystem::create_directories(folder.path() + "/bin");
        std::filesystem::create_directories(folder.path() + "/DB");
        writeAccessCatalogue(catalogue, {porch});

        ConsoleSettings settings;
        settings.RecordScenarioTo = recording;
        Trace trace;
        RecordingDialogs dialogs;
        StreamingSettings streaming;
        streaming.cameraTimeoutSeconds = 5;
        auto* player = new StreamingPlayer(streaming); // the window's once placed in it
        TracingPlayer tracing(*player, trace); // as the program traces its player
        Form1 form(tracing, player, dialogs, settings, folder.path() + "/bin", trace);
        form.Form_Load();
        const FormControls& c = form.controls();
        c.server.txtServerIP->setText("127.0.0.1");
        c.server.txtServerPort->setText(QString::number(jobPort));
        // The catalogue loaded, its one device picked: the camera's fields.
        c.catalogue.OptDB[1]->setChecked(true);
        c.catalogue.cmdLoadDevice->click();
        ASSERT_EQ(c.catalogue.cboDevice->count(), 1);
        ASSERT_EQ(c.camera.txtNodeKey->text().toStdString(), porch.nodeKey);

        c.camera.cmdAddCam->click();
        c.player.cmdPlay->click();
        ASSERT_TRUE(waitUntil([&] { return player->statusLine().contains(" · live"); }))
            << player->statusLine().toStdString();
        c.motion.imgLeft->click();
        c.player.cmdDOON->click();
        c.presets.cmbPresetNo->setCurrentIndex(2);
        c.presets.txtPresetName->setText("Porch");
        c.presets.cmdSave->click();
        // What the trace window shows, saved as a scenario of its own.
        form.traceWindow().show();
        ASSERT_TRUE(form.traceWindow().saveScenarioTo(QString::fromStdString(traced)));
        form.Form_Unload();
        ASSERT_TRUE(dialogs.boxes.empty()) << dialogs.boxes.front().text;
    }

    // The camera comes from the catalogue as the tester took it: the file
    // names the catalogue and the device, not the camera's address or password.
    const std::string recorded = folder.read("session.yaml");
    EXPECT_EQ(recorded.find(Password), std::string::npos) << recorded;
    EXPECT_NE(recorded.find("Variables a run needs: none"), std::string::npos) << recorded;
    for (const char* step : {"  - load-catalogue: {kind: \"access\", name: \"Catalogue.mdb\"}\n  - pick-device: \"Porch\"\n",
                             "  - job-server: ", "  - add-camera:\n", "  - play:", "  - pan-left:", "  - do-on:",
                             "  - preset-save: {no: \"3\", name: \"Porch\"}"})
        EXPECT_NE(recorded.find(step), std::string::npos) << step << "\n" << recorded;
    EXPECT_EQ(recorded.find("pick-device", recorded.find("pick-device") + 1), std::string::npos) << recorded;
    EXPECT_NE(recorded.find("expect: {stream: \"live\"}"), std::string::npos) << recorded;
    EXPECT_NE(recorded.find("expect: {type: \"none\"}"), std::string::npos) << recorded;

    // The trace's steps: the same actions, the camera as the player was
    // given it, its password a variable.
    const std::string fromTrace = folder.read("traced.yaml");
    EXPECT_EQ(fromTrace.find(Password), std::string::npos) << fromTrace;
    EXPECT_NE(fromTrace.find("Variables a run needs: PASSWORD"), std::string::npos) << fromTrace;
    const std::string tracedSteps = "  - add-camera: {ip: \"127.0.0.1\", port: \"" + std::to_string(cameraPort) +
                                    "\", account: \"root\", password: \"${PASSWORD}\", node-key: \"A7!B1!C1!D1\", "
                                    "device-key: \"53\", channel: \"1\", device-lib: \"di_DLinkCam3\"}\n"
                                    "    expect: {type: \"none\"}\n"
                                    "  - play:\n"
                                    "  - pan-left:\n"
                                    "  - do-on:\n"
                                    "    expect: {type: \"none\"}\n"
                                    "  - preset-save: {no: \"3\", name: \"Porch\"}\n"
                                    "    expect: {type: \"none\"}\n";
    EXPECT_NE(fromTrace.find("  - job-server: \"127.0.0.1:" + std::to_string(jobPort) + "\"\n" + tracedSteps),
              std::string::npos)
        << fromTrace;

    // The same file against a job server that refuses DO ON: only that step
    // fails, its message naming the command, what was expected and what came.
    {
        JobsimProcess jobsim({"--refuse", "SetDOon=E"});
        CamsimProcess camsim(1, {"--password-file", passwordFile});
        writeAccessCatalogue(catalogue, {cameraDevice("A7!B1!C1!D1", "Porch", camsim.onvifPort(), Password)});
        const std::string replay = folder.write(
            "refused.yaml", movedTo(recorded, jobPort, jobsim.port(), cameraPort, camsim.onvifPort(), catalogue));
        const RunnerOutcome outcome = runScenario({replay, "--junit", folder.path() + "/refused.xml"});
        EXPECT_EQ(outcome.exitCode, 1) << outcome.out << outcome.err;
        const std::string junit = junitAsRead(folder.path() + "/refused.xml");
        EXPECT_NE(junit.find("failures 1\n"), std::string::npos) << junit;
        const std::size_t failed = junit.find("|failed|");
        ASSERT_NE(failed, std::string::npos) << junit;
        const std::string line = junit.substr(failed, junit.find('\n', failed) - failed);
        EXPECT_NE(line.find(" do-on at " + replay + ":"), std::string::npos) << line;
        EXPECT_NE(line.find("ExecParameter SetDOon: expected reply type none, received E"), std::string::npos) << line;
    }

    for (int run = 0; run < 10; ++run) {
        JobsimProcess jobsim;
        CamsimProcess camsim(1, {"--password-file", passwordFile});
        // The same device, at the fresh camera's port.
        writeAccessCatalogue(catalogue, {cameraDevice("A7!B1!C1!D1", "Porch", camsim.onvifPort(), Password)});
        const std::string replay = folder.write(
            "replay.yaml", movedTo(recorded, jobPort, jobsim.port(), cameraPort, camsim.onvifPort(), catalogue));
        const RunnerOutcome outcome = runScenario({replay});
        ASSERT_EQ(outcome.exitCode, 0) << "run " << run << "\n" << outcome.out << outcome.err << "\n" << recorded;
        if (run == 0) {
            const std::string again = folder.write(
                "again.yaml", movedTo(fromTrace, jobPort, jobsim.port(), cameraPort, camsim.onvifPort(), catalogue));
            const RunnerOutcome traceRun = runScenario({again, "--set", std::string("PASSWORD=") + Password});
            EXPECT_EQ(traceRun.exitCode, 0) << traceRun.out << traceRun.err << "\n" << fromTrace;
        }
    }
}

} // namespace

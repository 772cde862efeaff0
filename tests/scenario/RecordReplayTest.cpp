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

// The recorded text with the recording's ports put back as those of the
// fresh stand-ins.
std::string movedTo(std::string text, int oldJob, int newJob, int oldCamera, int newCamera)
{
    text = std::regex_replace(text, std::regex("127\\.0\\.0\\.1:" + std::to_string(oldJob) + "\""),
                              "127.0.0.1:" + std::to_string(newJob) + "\"");
    return std::regex_replace(text, std::regex("port: \"" + std::to_string(oldCamera) + "\""),
                              "port: \"" + std::to_string(newCamera) + "\"");
}

TEST(RecordedSession, ReplaysTenTimesAgainstFreshStandIns)
{
    ScratchFolder folder;
    const std::string passwordFile = folder.write("camera.password", Password);
    const std::string recording = folder.path() + "/session.yaml";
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
        writeAccessCatalogue(folder.path() + "/DB/Catalogue.mdb", {porch});

        ConsoleSettings settings;
        settings.RecordScenarioTo = recording;
        Trace trace;
        RecordingDialogs dialogs;
        StreamingSettings streaming;
        streaming.cameraTimeoutSeconds = 5;
        auto* player = new StreamingPlayer(streaming); // the window's once placed in it
        Form1 form(*player, player, dialogs, settings, folder.path() + "/bin", trace);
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
        form.Form_Unload();
        ASSERT_TRUE(dialogs.boxes.empty()) << dialogs.boxes.front().text;
    }

    const std::string recorded = folder.read("session.yaml");
    EXPECT_EQ(recorded.find(Password), std::string::npos) << recorded;
    EXPECT_NE(recorded.find("Variables a run needs: PASSWORD"), std::string::npos) << recorded;
    EXPECT_NE(recorded.find("password: \"${PASSWORD}\""), std::string::npos) << recorded;
    EXPECT_NE(recorded.find("node-key: \"A7!B1!C1!D1\""), std::string::npos) << recorded;
    for (const char* step : {"  - job-server: ", "  - add-camera: ", "  - play:", "  - pan-left:", "  - do-on:",
                             "  - preset-save: {no: \"3\", name: \"Porch\"}"})
        EXPECT_NE(recorded.find(step), std::string::npos) << step << "\n" << recorded;
    EXPECT_NE(recorded.find("expect: {stream: \"live\"}"), std::string::npos) << recorded;
    EXPECT_NE(recorded.find("expect: {type: \"none\"}"), std::string::npos) << recorded;

    for (int run = 0; run < 10; ++run) {
        JobsimProcess jobsim;
        CamsimProcess camsim(1, {"--password-file", passwordFile});
        const std::string replay = folder.write(
            "replay.yaml", movedTo(recorded, jobPort, jobsim.port(), cameraPort, camsim.onvifPort()));
        const RunnerOutcome outcome = runScenario({replay, "--set", std::string("PASSWORD=") + Password});
        ASSERT_EQ(outcome.exitCode, 0) << "run " << run << "\n" << outcome.out << outcome.err << "\n" << recorded;
    }
}

} // namespace

// The console's trace of a session against jobsim and camsim on loopback:
// the window's table and the trace file hold the same exchanges, and no
// password in either.
#include "AppendTraceTo.h"
#include "CamsimProcess.h"
#include "ConsoleSettings.h"
#include "Form1.h"
#include "FormControls.h"
#include "JobsimProcess.h"
#include "RecordingDialogs.h"
#include "StreamingPlayer.h"
#include "LogLines.h"
#include "Trace.h"
#include "TraceWindow.h"
#include "TracingPlayer.h"
#include "WaitForEvents.h"

#include <QCoreApplication>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

const std::string CameraPassword = "wren";


// Every value of an element named ...Password, escaped or not, in `text`.
std::vector<std::string> passwordValues(const std::string& text)
{
    static const std::regex element(R"((?:<|&lt;)([\w:]*Password)\b[^>&]*(?:>|&gt;)([^<&]*)(?:<|&lt;)/\1)");
    std::vector<std::string> values;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), element); it != std::sregex_iterator(); ++it)
        values.push_back((*it)[2]);
    return values;
}

// The console as the program assembles it: the streaming player behind the
// tracing player, jobsim for jobs, camsim for the camera.
class ConsoleTrace : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        QDir(root.path()).mkpath("bin");
    }

    void open(const std::string& traceFile)
    {
        StreamingSettings settings;
        settings.trace = &trace;
        streaming = new StreamingPlayer(settings);
        traced = std::make_unique<TracingPlayer>(*streaming, trace);
        form = std::make_unique<Form1>(*traced, streaming, dialogs, ConsoleSettings{},
                                       root.filePath("bin").toStdString(), trace);
        appendTraceTo(trace, traceFile, *form, dialogs);
        form->Form_Load();
        const FormControls& c = form->controls();
        c.server.txtServerPort->setText(QString::number(jobsim.port()));
        c.camera.txtPort->setText(QString::number(camsim.onvifPort()));
        c.camera.txtPwd->setText(QString::fromStdString(CameraPassword));
    }

    // The entries the window shows, as "kind what -> outcome".
    std::vector<std::string> windowRows()
    {
        TraceWindow& window = form->traceWindow();
        if (!window.isVisible())
            window.toggle();
        QCoreApplication::processEvents();
        std::vector<std::string> rows;
        for (int row = 0; row < window.model().rowCount(); ++row) {
            const TraceEntry& entry = *window.model().entryAt(row);
            rows.push_back(std::string(kindName(entry.kind)) + " " + entry.what + " -> " + entry.outcome);
        }
        return rows;
    }

    bool holds(const std::vector<std::string>& rows, const std::string& start)
    {
        return std::any_of(rows.begin(), rows.end(), [&](const std::string& row) { return row.rfind(start, 0) == 0; });
    }

    QTemporaryDir root;
    JobsimProcess jobsim{{"--refuse", "SetVideo=W"}};
    CamsimProcess camsim{1};
    RecordingDialogs dialogs;
    Trace trace;
    StreamingPlayer* streaming = nullptr; // the window's once placed in it
    std::unique_ptr<TracingPlayer> traced;
    std::unique_ptr<Form1> form;
};

TEST_F(ConsoleTrace, ACameraAddDoOnAndARefusedSettingAreTracedWithoutPasswords)
{
    const std::string traceFile = root.filePath("trace.jsonl").toStdString();
    open(traceFile);
    const FormControls& c = form->controls();

    c.camera.cmdAddCam->click();
    ASSERT_TRUE(dialogs.boxes.empty()) << dialogs.boxes.front().text;
    c.player.cmdPlay->click();
    ASSERT_TRUE(waitUntil([&] { return holds(windowRows(), "stream stream live"); })) << streaming->statusLine().toStdString();
    c.player.cmdDOON->click();
    QScrollBar* compression = c.picture.HScroll2;
    compression->setValue(compression->value() == compression->minimum() ? compression->maximum()
                                                                           : compression->minimum());
    ASSERT_EQ(dialogs.boxes.size(), 1u) << "the refused SetVideo's warning";

    const std::vector<std::string> rows = windowRows();
    const std::string addCamera = "player Add camera 127.0.0.1:" + std::to_string(camsim.onvifPort()) + " -> ok";
    for (const std::string& expected : {
             addCamera, std::string("camera GetSystemDateAndTime -> ok"), std::string("camera GetProfiles -> ok"),
             std::string("camera GetStreamUri -> ok"), std::string("stream stream opened -> connecting"),
             std::string("player Play -> ok"), std::string("stream stream live -> 640x480"),
             std::string("job ExecParameter SetDOon -> reply"),
             std::string("job ExecParameter SetVideo -> reply of type W")}) {
        EXPECT_TRUE(holds(rows, expected)) << "no entry " << expected;
    }
    // The add's row stands before the camera calls it made, as it began
    // before them; its detail holds the call, the password masked.
    const auto add = std::find(rows.begin(), rows.end(), addCamera);
    const auto firstCameraCall = std::find_if(rows.begin(), rows.end(),
                                              [](const std::string& row) { return row.rfind("camera ", 0) == 0; });
    EXPECT_LT(add, firstCameraCall);
    const TraceTableModel& model = form->traceWindow().model();
    const std::string& addDetail = model.entryAt(static_cast<int>(add - rows.begin()))->detail;
    EXPECT_NE(addDetail.find("\"root\", ***)"), std::string::npos) << addDetail;
    for (int row = 1; row < model.rowCount(); ++row)
        EXPECT_LE(model.entryAt(row - 1)->time, model.entryAt(row)->time) << "rows in the order their calls began";

    // The file has every entry the window has, each as it ended.
    std::vector<std::string> lines = logLines(traceFile);
    std::vector<std::string> shown;
    for (int row = 0; row < model.rowCount(); ++row)
        shown.push_back(model.entryAt(row)->toJson());
    std::sort(lines.begin(), lines.end());
    std::sort(shown.begin(), shown.end());
    EXPECT_EQ(lines, shown);

    // Passwords, the camera's digests among them, are masked everywhere.
    std::string everything;
    for (const std::string& line : lines)
        everything += line + "\n";
    EXPECT_EQ(everything.find(CameraPassword), std::string::npos);
    const std::vector<std::string> values = passwordValues(everything);
    EXPECT_GE(values.size(), 4u) << "DevicePassword of both jobs and the camera calls' tokens";
    for (const std::string& value : values)
        EXPECT_EQ(value, "***");
}

TEST_F(ConsoleTrace, ATraceFileThatCannotBeWrittenGivesOneBoxAndTheConsoleGoesOn)
{
    open(root.filePath("no such folder/trace.jsonl").toStdString());
    waitUntil([&] { return !dialogs.boxes.empty(); }, 2s);
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_NE(dialogs.boxes[0].text.find("Cannot open the trace file"), std::string::npos) << dialogs.boxes[0].text;
    EXPECT_NE(dialogs.boxes[0].text.find("no such folder/trace.jsonl"), std::string::npos) << dialogs.boxes[0].text;

    const FormControls& c = form->controls();
    c.camera.cmdAddCam->click();
    c.player.cmdDOON->click();
    c.player.cmdDOOFF->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(dialogs.boxes.size(), 1u) << dialogs.boxes.back().text;
    const std::vector<std::string> rows = windowRows();
    EXPECT_TRUE(holds(rows, "job ExecParameter SetDOon -> reply"));
    EXPECT_TRUE(holds(rows, "job ExecParameter SetDOoff -> reply"));
}

} // namespace

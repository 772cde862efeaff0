// The console window tells what is so, against camsim and jobsim on
// loopback: the demo's start and a paused add that says so; the switches as
// the player has them after every call; a failed add that keeps the camera
// that played; a status line whose state is never cut and whose notes age
// out; and the picture of the README's first steps.
#include "CamsimProcess.h"
#include "ConsoleSettings.h"
#include "Form1.h"
#include "FormControls.h"
#include "JobsimProcess.h"
#include "LivePicture.h"
#include "LoopbackPort.h"
#include "RecordingDialogs.h"
#include "SetAheadClock.h"
#include "StreamingPlayer.h"
#include "Trace.h"
#include "TracingPlayer.h"
#include "WaitForEvents.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QToolButton>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

namespace {

using namespace std::chrono_literals;

// The console as the program assembles it: the streaming player behind the
// tracing player, jobsim for jobs, camsim for the camera; the status line's
// notes measured by a clock the test moves.
class WindowTruth : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        QDir(root.path()).mkpath("bin");
        QDir(root.path()).mkpath("DB");
    }

    // The window as it starts, nothing typed yet.
    void start(const ConsoleSettings& console = {})
    {
        StreamingSettings settings;
        settings.trace = &trace;
        settings.talkSource = TalkSource::Tone;
        settings.clock = &clock;
        streaming = new StreamingPlayer(settings);
        traced = std::make_unique<TracingPlayer>(*streaming, trace);
        form = std::make_unique<Form1>(*traced, streaming, dialogs, console, root.filePath("bin").toStdString(),
                                       trace);
        form->Form_Load();
        form->show();
    }

    // Pointed at the stand-ins.
    void open(const ConsoleSettings& console = {})
    {
        start(console);
        c().server.txtServerPort->setText(QString::number(jobsim.port()));
        c().camera.txtPort->setText(QString::number(camsim.onvifPort()));
    }

    const FormControls& c() const { return form->controls(); }

    bool picturesFlow()
    {
        const std::uint64_t before = streaming->picturesShown();
        return waitUntil([&] { return streaming->picturesShown() > before; }, 10s);
    }

    std::string firstBox() const { return dialogs.boxes.empty() ? std::string() : dialogs.boxes.front().text; }

    // Every switch the window shows equals the player's own.
    void expectTheWindowShowsThePlayer() const
    {
        const std::optional<PlayerSwitches> now = streaming->switches();
        ASSERT_TRUE(now);
        EXPECT_EQ(c().player.chkDecode->isChecked(), now->decoding);
        EXPECT_EQ(c().motion.chkTalk->isChecked(), now->talking);
        const QString caption = now->playing ? "Pause" : "Play";
        EXPECT_EQ(c().player.cmdPlay->text(), caption);
        EXPECT_EQ(c().player.cmdPlay->accessibleName(), caption) << "a screen reader reads the caption shown";
        EXPECT_EQ(c().player.cmdPlay->property("tag").toString(), now->playing ? "1" : "0");
    }

    QTemporaryDir root;
    JobsimProcess jobsim;
    CamsimProcess camsim{1};
    RecordingDialogs dialogs;
    Trace trace;
    SetAheadClock clock;
    StreamingPlayer* streaming = nullptr; // the window's once placed in it
    std::unique_ptr<TracingPlayer> traced;
    std::unique_ptr<Form1> form;
};

// Whether the middle of the picture's place holds the bright ink of words
// over black.
bool saysSomethingInTheMiddle(const QImage& picture)
{
    const QRect middle(picture.width() / 4, picture.height() / 3, picture.width() / 2, picture.height() / 3);
    int bright = 0;
    for (int y = middle.top(); y <= middle.bottom(); ++y)
        for (int x = middle.left(); x <= middle.right(); ++x)
            bright += qGray(picture.pixel(x, y)) > 200;
    return bright > 20;
}

TEST_F(WindowTruth, TheDemoStartsOnTheAccessCatalogueAndItsCamerasPortAndItsConsoleKeepsItsOwnStart)
{
    QFile::copy(SAMPLE_CATALOGUE, root.filePath("DB/Catalogue.mdb"));
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, const char*>> environment; // as orvane-demo exports it
        bool access;
        const char* port;
    };
    const Case cases[] = {
        {"the console's own start", {}, false, "80"},
        {"orvane-demo's start", {{"ORVANE_STARTDATABASE", "Access"}, {"ORVANE_STARTPORT", "8080"}}, true, "8080"},
    };
    for (const Case& run : cases) {
        SCOPED_TRACE(run.name);
        for (const auto& [name, value] : run.environment)
            qputenv(name, value);
        const ConsoleSettings settings = ConsoleSettings::load(root.filePath("bin").toStdString());
        for (const auto& [name, value] : run.environment)
            qunsetenv(name);
        form.reset();
        start(settings);
        EXPECT_EQ(c().catalogue.OptDB[1]->isChecked(), run.access);
        EXPECT_EQ(c().catalogue.OptDB[0]->isChecked(), !run.access);
        EXPECT_EQ(c().camera.txtPort->text(), run.port);
        EXPECT_EQ(c().catalogue.txtDBName->text(), "Catalogue.mdb");
        EXPECT_TRUE(c().player.chkDecode->isChecked()) << "the player decodes from the start";
    }

    // The demo's first steps: the catalogue, "Front Gate", addCam; the
    // camera is the test's own camsim's.
    c().catalogue.cmdLoadDevice->click();
    ASSERT_TRUE(dialogs.boxes.empty()) << firstBox();
    EXPECT_EQ(c().catalogue.cboDevice->currentText(), "Front Gate");
    EXPECT_EQ(c().camera.txtPort->text(), "8080") << "the catalogue's port for it";
    c().server.txtServerPort->setText(QString::number(jobsim.port()));
    c().camera.txtPort->setText(QString::number(camsim.onvifPort()));
    c().camera.cmdAddCam->click();
    ASSERT_TRUE(dialogs.boxes.empty()) << firstBox();
    EXPECT_EQ(c().player.cmdPlay->text(), "Play");
    EXPECT_EQ(streaming->pictureMark(), "PAUSED: press Play");
    EXPECT_TRUE(saysSomethingInTheMiddle(streaming->grab().toImage())) << "the paused picture says so";
    // Once the stream is open, the line says so too.
    EXPECT_TRUE(waitUntil([&] { return streaming->statusLine().endsWith(" · paused"); }, 10s))
        << streaming->statusLine().toStdString();
}

TEST_F(WindowTruth, EverySwitchShowsThePlayersStateAfterEachCall)
{
    open();
    struct Step {
        const char* name;
        std::function<void(const FormControls&)> act;
        bool playing, decoding, talking;
    };
    const Step steps[] = {
        {"start", [](const FormControls&) {}, false, true, false},
        {"add", [](const FormControls& f) { f.camera.cmdAddCam->click(); }, false, true, false},
        {"play", [](const FormControls& f) { f.player.cmdPlay->click(); }, true, true, false},
        {"decode off", [](const FormControls& f) { f.player.chkDecode->click(); }, true, false, false},
        {"talk on", [](const FormControls& f) { f.motion.chkTalk->click(); }, true, false, true},
        {"pause", [](const FormControls& f) { f.player.cmdPlay->click(); }, false, false, true},
        {"decode on", [](const FormControls& f) { f.player.chkDecode->click(); }, false, true, true},
        {"talk off", [](const FormControls& f) { f.motion.chkTalk->click(); }, false, true, false},
        {"add again while paused", [](const FormControls& f) { f.camera.cmdAddCam->click(); }, false, true, false},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.act(c());
        ASSERT_TRUE(dialogs.boxes.empty()) << firstBox();
        const std::optional<PlayerSwitches> now = streaming->switches();
        ASSERT_TRUE(now);
        EXPECT_EQ(now->playing, step.playing);
        EXPECT_EQ(now->decoding, step.decoding);
        EXPECT_EQ(now->talking, step.talking);
        expectTheWindowShowsThePlayer();
    }
}

TEST_F(WindowTruth, AFailedAddAfterAGoodOneLeavesTheWindowTellingWhatIsSo)
{
    open();
    c().camera.cmdAddCam->click();
    c().player.cmdPlay->click();
    ASSERT_TRUE(dialogs.boxes.empty()) << firstBox();
    ASSERT_TRUE(picturesFlow()) << streaming->statusLine().toStdString();
    const QString playing = streaming->statusLine();
    ASSERT_EQ(c().presets.cmbPresetNo->count(), 20);

    // A camera that refuses the connection: the add is tried while the
    // camera before plays, and that camera stays.
    const RefusingPort refusing;
    c().camera.txtPort->setText(QString::number(refusing.port()));
    c().camera.cmdAddCam->click();
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_NE(firstBox().find(std::to_string(refusing.port())), std::string::npos) << firstBox();
    EXPECT_TRUE(picturesFlow()) << "the camera before goes on playing: " << streaming->statusLine().toStdString();
    EXPECT_TRUE(streaming->statusLine().startsWith(playing.section(" · ", 0, 0) + " · "))
        << streaming->statusLine().toStdString();
    EXPECT_TRUE(streaming->statusLine().contains(" · live")) << streaming->statusLine().toStdString();
    EXPECT_EQ(c().player.cmdPlay->text(), "Pause");
    EXPECT_EQ(c().presets.cmbPresetNo->count(), 20) << "its presets stay listed";
    expectTheWindowShowsThePlayer();

    // A port that is no number ends the add after the player was emptied:
    // no picture, the button to play and no presets.
    dialogs.boxes.clear();
    c().camera.txtPort->setText("eighty");
    c().camera.cmdAddCam->click();
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(streaming->statusLine(), "No camera");
    EXPECT_TRUE(streaming->picture().isNull());
    EXPECT_EQ(c().player.cmdPlay->text(), "Play");
    EXPECT_EQ(c().presets.cmbPresetNo->count(), 0);
    expectTheWindowShowsThePlayer();
}

TEST_F(WindowTruth, TheStatusLineNeverCutsTheState)
{
    start();
    const QFontMetrics metrics(streaming->font());
    constexpr int width = 344; // the player's place, less the line's margins
    const std::string longName(120, 'N');
    const std::string longNote = "ONVIF RelativeMove failed: " + std::string(200, 'x');
    const std::string longAddress = "rtsp://root:wren@127.0.0.1:8554/" + std::string(200, 'p');
    struct Case {
        const char* name;
        std::string camera, note, address;
        bool motion, talking;
    };
    const Case cases[] = {
        {"short: all of it", "Front Gate", "", "rtsp://127.0.0.1:8554/camera1/main", false, false},
        {"a long name", longName, "", "", true, false},
        {"a long note", "Front Gate", longNote, "", true, true},
        {"a long address", "Front Gate", "", longAddress, false, true},
        {"all long", longName, longNote, longAddress, true, true},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        PlayerStatus s;
        s.camera = row.camera;
        s.profile = "Main stream";
        s.source = "camera";
        s.address = row.address;
        s.width = 640, s.height = 480, s.framesPerSecond = 25;
        s.stream = PlayerStatus::Stream::Open;
        s.playing = true;
        s.motion = row.motion;
        s.talking = row.talking;
        s.note = row.note;
        const QString shown = fittedStatusLine(metrics, width, s);
        const QString whole = QString::fromStdString(statusLine(s));
        EXPECT_LE(metrics.horizontalAdvance(shown), width) << shown.toStdString();
        EXPECT_TRUE(shown.contains(" · " + QString::fromStdString(statusState(s)))) << shown.toStdString();
        EXPECT_TRUE(shown.startsWith(QString::fromStdString(row.camera.substr(0, 5)))) << shown.toStdString();
        EXPECT_FALSE(shown.contains("wren")) << "never the password";
        if (metrics.horizontalAdvance(whole) <= width) {
            EXPECT_EQ(shown, whole);
        }
    }
}

TEST_F(WindowTruth, ANoteLastsTenSecondsOrUntilTheNextCallAndTheWholeLineIsTheToolTip)
{
    start();
    const QString note = "No camera: nothing to move";
    c().motion.imgLeft->click();
    ASSERT_EQ(streaming->statusLine(), note);
    clock.setAhead(9s);
    EXPECT_EQ(streaming->statusLine(), note);
    clock.setAhead(1s);
    EXPECT_EQ(streaming->statusLine(), "No camera") << "ten seconds on";

    c().motion.imgLeft->click();
    ASSERT_EQ(streaming->statusLine(), note);
    c().player.chkDecode->click();
    EXPECT_EQ(streaming->statusLine(), "No camera") << "the next call";

    // With a camera, the line shows its state and talk, and the tool tip
    // holds the whole line.
    c().server.txtServerPort->setText(QString::number(jobsim.port()));
    c().camera.txtPort->setText(QString::number(camsim.onvifPort()));
    c().camera.cmdAddCam->click();
    ASSERT_TRUE(dialogs.boxes.empty()) << firstBox();
    c().motion.chkTalk->click();
    ASSERT_TRUE(waitUntil([&] { return streaming->statusLine().contains(" · paused · talking"); }))
        << streaming->statusLine().toStdString();
    streaming->repaint();
    EXPECT_EQ(streaming->toolTip(), streaming->statusLine());
    EXPECT_TRUE(streaming->statusShown().contains(" · paused · ")) << streaming->statusShown().toStdString();
}

TEST_F(WindowTruth, TheGettingStartedPictureCanBeMade)
{
    QFile::copy(SAMPLE_CATALOGUE, root.filePath("DB/Catalogue.mdb"));
    ConsoleSettings demo;
    demo.StartDatabase = "Access";
    demo.StartPort = 8080;
    start(demo);
    c().catalogue.cmdLoadDevice->click();
    c().server.txtServerPort->setText(QString::number(jobsim.port()));
    c().camera.txtPort->setText(QString::number(camsim.onvifPort()));
    c().camera.cmdAddCam->click();
    c().player.cmdPlay->click();
    ASSERT_TRUE(dialogs.boxes.empty()) << firstBox();
    ASSERT_TRUE(picturesFlow()) << streaming->statusLine().toStdString();
    // A whole second counted, so the line shows the frame rate.
    ASSERT_TRUE(waitUntil([&] { return !streaming->statusLine().contains(" 0 fps"); }, 5s));
    streaming->repaint();
    const QImage window = form->grab().toImage();
    ASSERT_FALSE(window.isNull());
    EXPECT_EQ(window.size(), form->size());
    EXPECT_FALSE(streaming->picture().isNull()) << "the camera's picture on show";
    // Written into the README's image folder when asked.
    const QByteArray into = qgetenv("ORVANE_SCREENSHOT_DIR");
    if (!into.isEmpty()) {
        const QString file = QDir(QString::fromUtf8(into)).filePath("getting-started.png");
        EXPECT_TRUE(window.save(file, "PNG")) << file.toStdString();
    }
}

} // namespace

// Evidence kept through the console window, of a camsim camera on loopback:
// the snapshot is the camera's own picture, the clip what it sent (read by
// ffprobe), the bug report a zip (read by unzip) without a password in it.
#include "CamsimProcess.h"
#include "Scene.h"
#include "ShownView.h"
#include "StreamingWindow.h"
#include "TraceWindow.h"

#include <QDir>
#include <QImage>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

namespace {

using namespace std::chrono_literals;

// Passwords no other text of the test holds, so finding one means a leak.
constexpr const char* CameraPassword = "Quartz-camera-6619";
constexpr const char* DatabasePassword = "Quartz-database-2270";
// This one and the database's reach the window through settings(), the camera's through the form,
// so the bug report is searched for passwords from both.
constexpr const char* DevicePassword = "Quartz-device-9043";

struct Ran {
    // As pclose gives it: 0 for success, otherwise a wait status, so that exit code 1 shows as
    // 256; -1 when the command could not be started.
    int status;
    std::string out;
};

// A command of the test's own, its output read whole.
Ran run(const std::string& command)
{
    Ran result{-1, {}};
    // The command goes through a shell, so callers put paths in single quotes. Standard error is
    // not captured.
    std::FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return result;
    char buffer[4096];
    std::size_t got;
    // Read to the end before pclose, or a command with more output than the pipe holds would be
    // cut off while writing.
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        result.out.append(buffer, got);
    result.status = pclose(pipe);
    return result;
}

std::vector<std::string> withPasswordFile(std::vector<std::string> options, const std::string& file)
{
    options.insert(options.end(), {"--password-file", file});
    return options;
}

std::string written(const std::string& file, const std::string& line)
{
    // The stream is a temporary, closed at the end of this statement, so the line is in the file
    // before the path is handed on to camsim.
    std::ofstream(file) << line << "\n";
    return file;
}

class Evidence : public ::testing::Test {
protected:
    explicit Evidence(std::vector<std::string> camsimOptions = {})
        : passwordFile_(written(folder_.filePath("camsim.password").toStdString(), CameraPassword)),
          camsim_(1, withPasswordFile(std::move(camsimOptions), passwordFile_)),
          window_(settings())
    {
        const FormControls& c = window_.controls();
        c.camera.txtIP->setText("127.0.0.1");
        c.camera.txtPort->setText(QString::number(camsim_.onvifPort()));
        c.camera.txtAccount->setText("root");
        c.camera.txtPwd->setText(CameraPassword);
    }

    ConsoleSettings settings() const
    {
        // Called from the constructor's initialiser list while window_ does not exist yet, so it
        // may use folder_ but not the window.
        ConsoleSettings s;
        s.EvidenceDir = evidenceDir();
        s.DBPassword = DatabasePassword;
        s.DefaultDevicePassword = DevicePassword;
        return s;
    }
    std::string evidenceDir() const { return folder_.filePath("evidence").toStdString(); }

    // The files of the evidence folder with this ending.
    QStringList filesEndingIn(const QString& ending) const
    {
        QStringList found;
        // A folder that does not exist gives an empty list, and an empty ending matches each name,
        // which is how a test checks that no file of whatever kind was written.
        for (const QString& name : QDir(QString::fromStdString(evidenceDir())).entryList(QDir::Files))
            if (name.endsWith(ending))
                found << QDir(QString::fromStdString(evidenceDir())).filePath(name);
        return found;
    }

    void press(Qt::Key key) { QTest::keyClick(window_.form.get(), key); }
    // Serves the window while the camera plays on.
    static void playFor(std::chrono::milliseconds span) { waitUntil([] { return false; }, span); }
    std::string status() const { return window_.player->statusLine().toStdString(); }
    // What ffprobe reads of the clip: its codec, its container, its duration.
    static Ran probe(const QString& clip)
    {
        // Prints one key=value line per field, such as codec_name=h264, which the tests search
        // for.
        return run("ffprobe -v error -show_entries stream=codec_name:format=format_name,duration -of "
                   "default=noprint_wrappers=1 '"
            + clip.toStdString() + "'");
    }

    // The order of these members matters: the password file is written into the folder before
    // camsim starts with it, and the window's settings name a path in that folder. They are
    // destroyed in reverse, the window before the camera it plays and the folder last.
    QTemporaryDir folder_;
    std::string passwordFile_;
    CamsimProcess camsim_;
    StreamingWindow window_;
};

TEST_F(Evidence, F8SavesTheCamerasOwnPictureAtItsSize)
{
    ASSERT_TRUE(window_.addAndPlay()) << status();
    const QSize shown = window_.player->picture().size();
    const QSize stream = window_.player->streamSize();
    ASSERT_NE(shown, stream) << "the picture shown is scaled, so the snapshot's size tells which it is";

    press(Qt::Key_F8);
    const QStringList pictures = filesEndingIn(".png");
    ASSERT_EQ(pictures.size(), 1) << status();
    // The camera's name and the UTC time, nothing of a path in the name.
    const QString name = QFileInfo(pictures[0]).fileName();
    EXPECT_TRUE(QRegularExpression("^di_DLinkCam3_127_0_0_1_\\d+_ch1_A3_B1_C1_D1_\\d{8}T\\d{6}\\.\\d{3}Z\\.png$")
                    .match(name)
                    .hasMatch())
        << name.toStdString();
    const QImage snapshot(pictures[0]);
    EXPECT_EQ(snapshot.size(), stream);
    EXPECT_TRUE(showsTheView(snapshot, Scene(0), {}));
    EXPECT_NE(status().find("snapshot saved"), std::string::npos) << status();
}

// Without a camera's picture there is nothing to keep: each key says so in
// the usual box, and no file is written.
TEST_F(Evidence, WithoutACameraTheKeysSaySoAndWriteNothing)
{
    press(Qt::Key_F8);
    press(Qt::Key_F9);
    ASSERT_EQ(window_.dialogs.boxes.size(), 2u);
    EXPECT_EQ(window_.dialogs.boxes[0].text, "No picture to save: no camera has sent one yet");
    EXPECT_EQ(window_.dialogs.boxes[1].text, "No stream to record: the camera sends nothing now");
    EXPECT_TRUE(filesEndingIn("").isEmpty());
    EXPECT_EQ(status().find("recording"), std::string::npos) << status();
}

TEST_F(Evidence, F9KeepsAClipFromBeforeTheKeyAndTheBugReportHoldsNoPassword)
{
    ASSERT_TRUE(window_.addAndPlay()) << status();
    // Taken for the bug report, which is to hold a picture as well as the clip.
    press(Qt::Key_F8);
    // Longer than the 10 s kept from before the key, so the clip can have its full lead.
    playFor(12s);
    press(Qt::Key_F9);
    EXPECT_NE(status().find("recording"), std::string::npos) << status();
    playFor(4s);
    press(Qt::Key_F9);
    EXPECT_EQ(status().find("recording"), std::string::npos) << status();
    // The message after << is evaluated on failure alone, so boxes[0] is not touched when there is
    // no box.
    ASSERT_TRUE(window_.dialogs.boxes.empty()) << window_.dialogs.boxes[0].text;

    const QStringList clips = filesEndingIn(".mkv");
    ASSERT_EQ(clips.size(), 1);
    const Ran read = probe(clips[0]);
    ASSERT_EQ(read.status, 0) << read.out;
    EXPECT_NE(read.out.find("codec_name=h264\n"), std::string::npos) << read.out;
    EXPECT_NE(read.out.find("format_name=matroska"), std::string::npos) << read.out;
    const auto at = read.out.find("duration=");
    ASSERT_NE(at, std::string::npos) << read.out;
    // About 14 s is expected, 10 before the key and 4 after; 12 leaves room for timing, while a
    // clip begun at the key would last about 4. "duration=" is nine characters, and stod stops at
    // the line's end.
    EXPECT_GE(std::stod(read.out.substr(at + 9)), 12.0) << "the 10 s before the key and the 4 s after: " << read.out;

    // The trace window's button.
    press(Qt::Key_F12);
    auto* report = window_.form->traceWindow().findChild<QPushButton*>("cmdSaveBugReport");
    ASSERT_NE(report, nullptr);
    report->click();
    // No box had been shown before, so this one is the report's; its text is a fixed start
    // followed by the zip's path.
    ASSERT_EQ(window_.dialogs.boxes.size(), 1u);
    const std::string saved = "Bug report saved to ";
    ASSERT_EQ(window_.dialogs.boxes[0].text.rfind(saved, 0), 0u) << window_.dialogs.boxes[0].text;
    const std::string zip = window_.dialogs.boxes[0].text.substr(saved.size());

    const Ran listing = run("unzip -l '" + zip + "'");
    ASSERT_EQ(listing.status, 0) << listing.out;
    // The blank before the name and the line end after it match a whole entry at the top of the
    // zip, not one inside a folder.
    for (const std::string& entry : {std::string("trace.jsonl"), std::string("orvane.ini"), std::string("versions.txt"),
                                     QFileInfo(filesEndingIn(".png").value(0)).fileName().toStdString(),
                                     QFileInfo(clips[0]).fileName().toStdString()})
        EXPECT_NE(listing.out.find(" " + entry + "\n"), std::string::npos) << entry << " not in\n" << listing.out;
    // unzip -p writes the entries' unpacked contents; a search of the zip itself would miss text
    // that is compressed.
    const Ran contents = run("unzip -p '" + zip + "'");
    ASSERT_EQ(contents.status, 0);
    for (const char* password : {CameraPassword, DatabasePassword, DevicePassword})
        EXPECT_EQ(contents.out.find(password), std::string::npos) << password << " is in the bug report";
    const Ran ini = run("unzip -p '" + zip + "' orvane.ini");
    // The key is there with its value masked, so the password's absence does not come from the
    // setting being left out.
    EXPECT_NE(ini.out.find("\nDBPassword=***\n"), std::string::npos) << ini.out;
    const Ran versions = run("unzip -p '" + zip + "' versions.txt");
    EXPECT_NE(versions.out.find("Orvane bench "), std::string::npos) << versions.out;
    EXPECT_NE(versions.out.find("\nQt 6."), std::string::npos) << versions.out;
    EXPECT_NE(versions.out.find("\nGStreamer 1."), std::string::npos) << versions.out;
}

// A camera that sends H.265: its clip is H.265 too, never decoded and
// encoded again.
class H265Evidence : public Evidence {
protected:
    // The options go through the base's constructor because camsim is started there, not in SetUp.
    H265Evidence() : Evidence({"--codec", "h265"}) {}
};

TEST_F(H265Evidence, F9KeepsTheCamerasH265)
{
    ASSERT_TRUE(window_.addAndPlay()) << status();
    playFor(1s);
    press(Qt::Key_F9);
    playFor(1s);
    press(Qt::Key_F9);
    ASSERT_TRUE(window_.dialogs.boxes.empty()) << window_.dialogs.boxes[0].text;
    const QStringList clips = filesEndingIn(".mkv");
    ASSERT_EQ(clips.size(), 1);
    const Ran read = probe(clips[0]);
    ASSERT_EQ(read.status, 0) << read.out;
    // hevc is ffprobe's name for H.265; h264 here would mean the stream had been encoded anew.
    EXPECT_NE(read.out.find("codec_name=hevc\n"), std::string::npos) << read.out;
}

} // namespace

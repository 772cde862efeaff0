// The console window with the streaming player, adding a camera that takes
// the connection and never answers: the window goes on painting and shows
// that it waits, and the add ends in the usual box.
#include "ConsoleSettings.h"
#include "Form1.h"
#include "FormControls.h"
#include "LoopbackPort.h"
#include "RecordingDialogs.h"
#include "StreamingPlayer.h"
#include "Trace.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <optional>

namespace {

// Counts the paints of the widget it watches.
class PaintCounter : public QObject {
public:
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        paints += event->type() == QEvent::Paint;
        return false;
    }
};

// What the window looked like halfway through the wait.
struct DuringTheWait {
    int paints = 0;
    bool busyPointer = false;
    std::string status;
};

TEST(ConsoleWithStreamingPlayer, ASilentCameraKeepsTheWindowPaintingWhileItsAddWaits)
{
    QTemporaryDir root;
    ASSERT_TRUE(QDir(root.path()).mkpath("bin"));
    std::uint16_t silentPort = 0;
    const int silent = bindLoopback(silentPort);
    ASSERT_EQ(::listen(silent, 4), 0);

    Trace trace;
    RecordingDialogs dialogs;
    StreamingSettings settings;
    settings.cameraTimeoutSeconds = 3;
    auto* player = new StreamingPlayer(settings); // the window's once placed in it
    Form1 form(*player, player, dialogs, ConsoleSettings{}, root.filePath("bin").toStdString(), trace);
    form.Form_Load();
    form.show();
    const FormControls& c = form.controls();
    c.camera.txtIP->setText("127.0.0.1");
    c.camera.txtPort->setText(QString::number(silentPort));

    PaintCounter counter;
    form.installEventFilter(&counter);
    // Something to draw while the add waits, as a following trace window has.
    QTimer redraw;
    QObject::connect(&redraw, &QTimer::timeout, &form, [&form] { form.update(); });
    redraw.start(50);
    int paintsBefore = 0;
    std::optional<DuringTheWait> during;
    QTimer::singleShot(500, &form, [&] {
        const QCursor* pointer = QApplication::overrideCursor();
        during = DuringTheWait{counter.paints - paintsBefore, pointer && pointer->shape() == Qt::WaitCursor,
                               player->statusLine().toStdString()};
    });
    paintsBefore = counter.paints;
    c.camera.cmdAddCam->click();
    redraw.stop();

    ASSERT_TRUE(during) << "the add returned before the window served its timer";
    EXPECT_GT(during->paints, 0) << "the window did not paint while the add waited";
    EXPECT_TRUE(during->busyPointer);
    EXPECT_EQ(during->status, "connecting to 127.0.0.1:" + std::to_string(silentPort) + "…");
    EXPECT_EQ(QApplication::overrideCursor(), nullptr) << "the pointer is back";
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_NE(dialogs.boxes[0].text.find("127.0.0.1:" + std::to_string(silentPort)), std::string::npos)
        << dialogs.boxes[0].text;
    EXPECT_NE(dialogs.boxes[0].text.find("time"), std::string::npos) << dialogs.boxes[0].text;
    EXPECT_EQ(player->statusLine(), "No camera");
    ::close(silent);
}

} // namespace

// The console as its program starts it, exiting as soon as its window has
// been painted, and printing the time from process start to that moment.
#include "ProcessClock.h"

#include "ConsoleSettings.h"
#include "Form1.h"
#include "MessageBoxDialogs.h"
#include "SimulatedPlayer.h"

#include <QApplication>
#include <QTimer>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    const std::string folder = QCoreApplication::applicationDirPath().toStdString();
    MessageBoxDialogs dialogs;
    auto* player = new SimulatedPlayer;
    Form1 window(*player, player, dialogs, ConsoleSettings::load(folder), folder);
    dialogs.setParent(&window);
    window.Form_Load();
    window.show();
    // Once the first paint has been delivered the window is on screen.
    QTimer::singleShot(0, &app, [&] {
        window.repaint();
        std::printf("%.3f\n", millisecondsSinceProcessStart());
        app.quit();
    });
    return app.exec();
}

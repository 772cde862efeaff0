#include "ConsoleSettings.h"
#include "Form1.h"
#include "MessageBoxDialogs.h"
#include "SimulatedPlayer.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    const std::string programFolder = QCoreApplication::applicationDirPath().toStdString();

    MessageBoxDialogs dialogs;
    auto* player = new SimulatedPlayer; // owned by the window once placed in it
    Form1 window(*player, player, dialogs, ConsoleSettings::load(programFolder), programFolder);
    dialogs.setParent(&window);
    window.Form_Load();
    window.show();
    return app.exec();
}

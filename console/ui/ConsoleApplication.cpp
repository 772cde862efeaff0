#include "ConsoleApplication.h"

#include "ConsoleSettings.h"
#include "Form1.h"
#include "FormLayout.h"
#include "MessageBoxDialogs.h"
#include "SimulatedPlayer.h"

#include <QTimer>

ConsoleApplication::ConsoleApplication(int& argc, char** argv) : application_(argc, argv) {}

int ConsoleApplication::run(const std::function<void()>& whenShown)
{
    const std::string programFolder = QCoreApplication::applicationDirPath().toStdString();
    // The window's font for everything, so no other font is ever loaded.
    QApplication::setFont(FormLayout::dialogFont());

    MessageBoxDialogs dialogs;
    auto* player = new SimulatedPlayer; // owned by the window once placed in it
    Form1 window(*player, player, dialogs, ConsoleSettings::load(programFolder), programFolder);
    dialogs.setParent(&window);
    window.Form_Load();
    window.show();
    if (whenShown)
        QTimer::singleShot(0, &window, [&window, whenShown] {
            window.repaint();
            whenShown();
        });
    return QApplication::exec();
}

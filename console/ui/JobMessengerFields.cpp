#include "JobMessenger.h"

#include "BusyPointer.h"

#include <QLineEdit>

// Kept apart from the messenger's logic, so a program without the window
// links none of the widgets.
JobMessenger::JobMessenger(PlayerBinding& player, Dialogs& dialogs, const QLineEdit* txtServerIP,
                           const QLineEdit* txtServerPort, int timeoutSeconds, Trace* trace)
    : JobMessenger(
          player, dialogs,
          [txtServerIP, txtServerPort] {
              return std::pair{txtServerIP->text().toStdString(), txtServerPort->text().toStdString()};
          },
          timeoutSeconds, trace, [] { return std::make_shared<BusyPointer>(); })
{
}

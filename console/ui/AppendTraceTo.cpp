/*
 * Gives the trace a failure callback that queues the box to the window's thread; `reason` is
 * copied, `dialogs` must outlive it.
 */
#include "AppendTraceTo.h"

#include "Dialogs.h"
#include "Trace.h"

#include <QMetaObject>
#include <QObject>

void appendTraceTo(Trace& trace, const std::string& file, QObject& window, Dialogs& dialogs)
{
    trace.writeTo(file, [&window, &dialogs](const std::string& reason) {
        QMetaObject::invokeMethod(
            &window, [&dialogs, reason] { dialogs.showMessage(BoxIcon::Exclamation, "Orvane", reason); },
            Qt::QueuedConnection);
    });
}

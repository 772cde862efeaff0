/*
 * Starts sockets, then the dialog; the boxes exist first because the dialog needs them, and get
 * their owner afterwards.
 */
#include "CAlarmToolApp.h"

#include "AlarmTexts.h"
#include "CAlarmToolDlg.h"
#include "TcpSocket.h"
#include "WarningBoxes.h"

int CAlarmToolApp::InitInstance()
{
    WarningBoxes boxes;
    if (!startSocketLayer()) {
        boxes.show(alarm_text::socketStartFailed);
        return 1;
    }
    CAlarmToolDlg dialog(boxes);
    boxes.setOwner(&dialog);
    dialog.exec();
    return 0;
}

/*
 * Checks the location, then creates, connects and writes one socket, stopping at the first step
 * that fails; each path through it shows exactly one box.
 */
#include "AlarmSender.h"

#include "AlarmLine.h"
#include "AlarmTexts.h"
#include "TcpSocket.h"

AlarmSender::AlarmSender(MessageBoxes& boxes, std::uint16_t port)
    : boxes_(boxes)
    , port_(port)
{
}

void AlarmSender::send(const std::string& location) const
{
    // Only the text of length zero is empty: blanks are a location.
    if (location.empty()) {
        boxes_.show(alarm_text::locationEmpty);
        return;
    }
    TcpSocket socket;
    if (!socket.create()) {
        boxes_.show(alarm_text::socketCreateError);
        return;
    }
    if (!socket.connect(kListenerAddress, port_)) {
        boxes_.show(alarm_text::socketConnectFailed);
        return;
    }
    // The line is formatted first and recoded afterwards, so the conversion covers the whole line.
    const long long sent = socket.send(toLocaleEncoding(formatAlarmLine(location)));
    boxes_.show(sent > 0 ? alarm_text::socketSendOk : alarm_text::socketSendFailed);
}

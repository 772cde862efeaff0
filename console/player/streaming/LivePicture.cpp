/*
 * Draws the player's two parts, the camera's picture and the status line below it, with a painter
 * the caller supplies. The picture is laid out by its own pixel size and never scaled, while the
 * line is first fitted to the measured width of its text. Nothing is kept between calls.
 */
#include "LivePicture.h"

#include <QFontMetrics>
#include <QPainter>
#include <QRegion>

#include <algorithm>

QImage imageOf(const VideoFrame& frame)
{
    if (!frame.pixels)
        return {};
    return QImage(frame.pixels, frame.width, frame.height, frame.stride, QImage::Format_RGB32);
}

void paintPicture(QPainter& painter, const QRect& area, const VideoFrame& frame, const QString& mark)
{
    painter.setPen(Qt::white);
    if (!frame.pixels) {
        // Nothing shown yet (a paused add shows no picture): the mark says why.
        painter.fillRect(area, Qt::black);
        painter.drawText(area, Qt::AlignCenter, mark);
        return;
    }
    const QImage image = imageOf(frame);
    // A 320x240 image in a 640x480 area at 0,0 starts at 159,119, as QRect's centre there is
    // 319,239.
    const QRect target(area.center() - QPoint(image.width() / 2, image.height() / 2), image.size());
    // The player's widget is set to opaque painting, so Qt clears nothing beforehand: what the
    // image leaves free must be filled here, or old pixels stay.
    if (!target.contains(area))
        for (const QRect& margin : QRegion(area).subtracted(target))
            painter.fillRect(margin, Qt::black);
    // Until the pipeline has followed a change of the place, a frame may not
    // fit it: drawn all the same, clipped, never scaled here.
    const QRect shown = target.intersected(area);
    // The source rectangle is the visible part in the image's own coordinates: an 800x600 image in
    // a 640x480 area at 0,0 has its corner at -81,-61, so it is drawn from 81,61 on.
    painter.drawImage(shown.topLeft(), image, shown.translated(-target.topLeft()));
    if (!mark.isEmpty())
        painter.drawText(shown.adjusted(6, 6, -6, -6), Qt::AlignTop | Qt::AlignRight, mark);
}

QString fittedStatusLine(const QFontMetrics& metrics, int width, const PlayerStatus& status)
{
    const QString whole = QString::fromStdString(statusLine(status));
    // Without a camera, or while an add waits, the line has no name and state to keep whole, so a
    // plain cut at the end will do.
    if (metrics.horizontalAdvance(whole) <= width || status.camera.empty() || !status.connectingTo.empty())
        return metrics.elidedText(whole, Qt::ElideRight, width);
    const QString state = " · " + QString::fromStdString(statusState(status));
    // The state goes before the name: with 300 pixels and a state of 250, the name gets 50 and not
    // its third of 100.
    const int nameWidth = std::min(width / 3, width - metrics.horizontalAdvance(state));
    const QString head = metrics.elidedText(QString::fromStdString(status.camera), Qt::ElideRight, nameWidth) + state;
    QString tail;
    if (!status.note.empty())
        tail += " · " + QString::fromStdString(status.note);
    // The details come after the note so that they are the first to be cut.
    tail += " · " + QString::fromStdString(statusDetails(status));
    const int room = width - metrics.horizontalAdvance(head);
    return room > 0 ? head + metrics.elidedText(tail, Qt::ElideRight, room) : head;
}

void paintStatusLine(QPainter& painter, const QRect& area, const PlayerStatus& status)
{
    painter.fillRect(area, QColor(24, 24, 24));
    painter.setPen(QColor(230, 230, 230));
    // StreamingPlayer::statusShown() insets by the same 4 pixels; the two must agree for it to
    // tell the text that is painted.
    const QRect text = area.adjusted(4, 0, -4, 0);
    painter.drawText(text, Qt::AlignVCenter | Qt::AlignLeft, fittedStatusLine(painter.fontMetrics(), text.width(), status));
}

#include "LivePicture.h"

#include <QPainter>
#include <QRegion>

QImage imageOf(const VideoFrame& frame)
{
    if (!frame.pixels)
        return {};
    return QImage(frame.pixels, frame.width, frame.height, frame.stride, QImage::Format_RGB32);
}

void paintPicture(QPainter& painter, const QRect& area, const VideoFrame& frame, const QString& mark)
{
    if (!frame.pixels) {
        painter.fillRect(area, Qt::black);
        return;
    }
    const QImage image = imageOf(frame);
    const QRect target(area.center() - QPoint(image.width() / 2, image.height() / 2), image.size());
    if (!target.contains(area))
        for (const QRect& margin : QRegion(area).subtracted(target))
            painter.fillRect(margin, Qt::black);
    // Until the pipeline has followed a change of the place, a frame may not
    // fit it: drawn all the same, clipped, never scaled here.
    const QRect shown = target.intersected(area);
    painter.drawImage(shown.topLeft(), image, shown.translated(-target.topLeft()));
    if (!mark.isEmpty()) {
        painter.setPen(Qt::white);
        painter.drawText(shown.adjusted(6, 6, -6, -6), Qt::AlignTop | Qt::AlignLeft, mark);
    }
}

void paintStatusLine(QPainter& painter, const QRect& area, const QString& line)
{
    painter.fillRect(area, QColor(24, 24, 24));
    painter.setPen(QColor(230, 230, 230));
    // Cut in the middle: the camera's name leads, and the state, motion,
    // talk and note at the end stay in sight when the address is long.
    painter.drawText(area.adjusted(4, 0, -4, 0), Qt::AlignVCenter | Qt::AlignLeft,
                     painter.fontMetrics().elidedText(line, Qt::ElideMiddle, area.width() - 8));
}

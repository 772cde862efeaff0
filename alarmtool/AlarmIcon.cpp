/*
 * Paints a camera with two red arcs in code, once for each pixel size, and bundles both pixmaps
 * into one icon so that Qt can pick the better fit.
 */
#include "AlarmIcon.h"

#include <QPainter>
#include <QPixmap>

namespace {
// Drawn on a 32-unit grid without smoothing, so only these colours appear.
QPixmap drawIcon(int size)
{
    const QColor black(0x00, 0x00, 0x00), grey(0x80, 0x80, 0x80), silver(0xc0, 0xc0, 0xc0);
    const QColor navy(0x00, 0x00, 0x80), cyan(0x00, 0xff, 0xff), red(0xff, 0x00, 0x00);

    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.scale(size / 32.0, size / 32.0);

    // Wall mount and camera body.
    painter.setPen(Qt::NoPen);
    painter.setBrush(grey);
    painter.drawRect(3, 20, 3, 9);
    painter.drawRect(3, 26, 9, 3);
    painter.setPen(QPen(black, 1));
    painter.setBrush(silver);
    painter.drawRect(2, 11, 17, 9);
    // Lens looking right.
    painter.setBrush(navy);
    painter.drawEllipse(QRect(15, 12, 7, 7));
    painter.setPen(Qt::NoPen);
    painter.setBrush(cyan);
    painter.drawRect(17, 14, 2, 2);

    // Motion waves.
    painter.setBrush(Qt::NoBrush);
    // The painter's scale applies to the pen too: at size 16, 3 units make 1.5 pixels, where 2
    // would make 1.
    painter.setPen(QPen(red, size >= 32 ? 2 : 3, Qt::SolidLine, Qt::FlatCap));
    // Both arcs are centred on (18, 15); Qt takes sixteenths of a degree, so each reaches 50
    // degrees either side of three o'clock.
    for (int radius : {6, 11})
        painter.drawArc(QRect(18 - radius, 15 - radius, 2 * radius, 2 * radius), -50 * 16, 100 * 16);
    return pixmap;
}
} // namespace

QIcon alarmIcon()
{
    QIcon icon;
    icon.addPixmap(drawIcon(32));
    icon.addPixmap(drawIcon(16));
    return icon;
}

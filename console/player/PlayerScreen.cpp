/*
 * Draws the simulated player's whole face from one state record, keeping nothing between calls.
 * paintPlayerScreen cuts the area from top to bottom into header, chip row and picture and hands
 * each rectangle to a helper; the readout and the trace are laid over the picture last, so they
 * also show on a placeholder. The helpers change the painter's font, pen and brush without
 * restoring them. paintChip and paintBoxedLines measure and draw in whatever font is current, so
 * their callers must set it first.
 */
#include "PlayerScreen.h"

#include "PlayerScene.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>
#include <cstdio>

namespace {

// The header and chip row have fixed heights and the picture takes the rest: an area 288 high
// leaves 288 - 18 - 16 = 254 for it.
constexpr int headerHeight = 18;
constexpr int chipRowHeight = 16;
constexpr int traceLineHeight = 12;

QString text(const std::string& utf8) { return QString::fromStdString(utf8); }

// The widget's own font at another size: no second face to load at start-up.
void setPixelSize(QPainter& p, int pixels)
{
    QFont font = p.font();
    font.setPixelSize(pixels);
    p.setFont(font);
}

void paintHeader(QPainter& p, const QRect& bar, const std::string& camera)
{
    p.fillRect(bar, QColor(20, 20, 24));
    setPixelSize(p, 12);
    p.setPen(camera.empty() ? QColor(150, 150, 160) : QColor(240, 240, 240));
    const QRect inner = bar.adjusted(4, 0, -4, 0);
    const QString name = camera.empty() ? QStringLiteral("No camera") : text(camera);
    p.drawText(inner, Qt::AlignVCenter | Qt::AlignLeft,
               p.fontMetrics().elidedText(name, Qt::ElideRight, inner.width()));
}

// Draws one chip from the left edge `x` and returns where the next one starts.
int paintChip(QPainter& p, int x, const QRect& row, const QString& label, QColor fill)
{
    // The 8 is 4 of padding on either side of the label. A label 30 wide gives a chip 38 wide, and
    // the next one starts 42 further on, after a gap of 4.
    const int width = p.fontMetrics().horizontalAdvance(label) + 8;
    const QRect chip(x, row.top() + 2, width, row.height() - 4);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(chip, 3, 3);
    p.setPen(Qt::white);
    p.drawText(chip, Qt::AlignCenter, label);
    return x + width + 4;
}

// Null means that no chip is drawn, which is how Manual stays unmarked in the row.
const char* motionName(MotionMode mode)
{
    switch (mode) {
    case MotionMode::Manual: return nullptr;
    case MotionMode::Stopped: return "STOPPED";
    case MotionMode::Cruise: return "CRUISE";
    case MotionMode::Patrol: return "PATROL";
    }
    return nullptr;
}

void paintChips(QPainter& p, const QRect& row, const SimulatedPlayerState& s)
{
    p.fillRect(row, QColor(38, 38, 44));
    setPixelSize(p, 10);
    const QColor off(85, 85, 95);
    // x is the running left edge: each chip returns where the next begins, so a chip that is left
    // out closes the gap instead of leaving a hole.
    int x = row.left() + 4;
    x = paintChip(p, x, row, s.playing ? QStringLiteral("LIVE") : QStringLiteral("PAUSED"),
                  s.playing ? QColor(200, 30, 30) : off);
    x = paintChip(p, x, row, s.decoding ? QStringLiteral("DECODE on") : QStringLiteral("DECODE off"),
                  s.decoding ? QColor(40, 120, 60) : off);
    if (s.audio)
        x = paintChip(p, x, row, QStringLiteral("AUDIO"), QColor(40, 90, 160));
    if (s.talk)
        x = paintChip(p, x, row, QStringLiteral("TALK"), QColor(220, 120, 20));
    x = paintChip(p, x, row, QStringLiteral("SPEED %1").arg(s.speed), off);
    if (const char* mode = motionName(s.view.mode))
        paintChip(p, x, row, QString::fromLatin1(mode), QColor(120, 60, 160));
}

void paintPlaceholder(QPainter& p, const QRect& area, const QString& caption, bool hatched)
{
    p.fillRect(area, QColor(30, 34, 42));
    // The pattern brush paints only its diagonal lines, so the plain fill above must come first to
    // show between them.
    if (hatched)
        p.fillRect(area, QBrush(QColor(60, 64, 74), Qt::BDiagPattern));
    setPixelSize(p, 18);
    p.setPen(QColor(170, 175, 190));
    p.drawText(area, Qt::AlignCenter, caption);
}

void paintPaused(QPainter& p, const QRect& area)
{
    // A translucent veil: the scene drawn before stays visible, only darker.
    p.fillRect(area, QColor(0, 0, 0, 110));
    const QPoint c = area.center();
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 220));
    // The bars run from 12 to 4 left of the centre and from 4 to 12 right of it, which leaves the
    // sign balanced.
    p.drawRect(c.x() - 12, c.y() - 14, 8, 28);
    p.drawRect(c.x() + 4, c.y() - 14, 8, 28);
    // What to do about it, under the sign.
    setPixelSize(p, 12);
    // The bars were drawn with no pen; text needs one, or nothing would appear.
    p.setPen(QColor(255, 255, 255, 220));
    p.drawText(QRect(area.left(), c.y() + 18, area.width(), 16), Qt::AlignCenter, QStringLiteral("PAUSED: press Play"));
}

void paintCrosshair(QPainter& p, const QRect& area)
{
    const QPoint c = area.center();
    p.setPen(QPen(QColor(255, 255, 255, 170), 1));
    p.drawLine(c.x() - 8, c.y(), c.x() + 8, c.y());
    p.drawLine(c.x(), c.y() - 8, c.x(), c.y() + 8);
}

// Text with a dark box behind it, so it reads on any picture.
void paintBoxedLines(QPainter& p, const QRect& box, const QStringList& lines, QColor ink,
                     Qt::Alignment align)
{
    p.fillRect(box, QColor(0, 0, 0, 150));
    p.setPen(ink);
    // The 2 taken off at top and bottom is the 4 that callers add to the height of the lines. A
    // change to one needs the other.
    const QRect inner = box.adjusted(4, 2, -4, -2);
    for (int i = 0; i < lines.size(); ++i) {
        const QRect line(inner.left(), inner.top() + i * traceLineHeight, inner.width(),
                         traceLineHeight);
        p.drawText(line, align | Qt::AlignVCenter,
                   p.fontMetrics().elidedText(lines[i], Qt::ElideRight, line.width()));
    }
}

QStringList viewReadout(const SimulatedPlayerState& s)
{
    char zoom[16];
    // Two decimals, and cut to the buffer if the number is very long. Two zoom steps give 1.1 *
    // 1.1, shown as x1.21.
    std::snprintf(zoom, sizeof zoom, "%.2f", s.view.zoomFactor());
    const PictureValues& v = s.picture;
    return {QStringLiteral("pan %1  tilt %2  zoom x%3").arg(s.view.pan).arg(s.view.tilt).arg(zoom),
            QStringLiteral("C %1  H %2  B %3  S %4  Q %5")
                .arg(v.contrast).arg(v.hue).arg(v.brightness).arg(v.saturation).arg(v.compression)};
}

} // namespace

void paintPlayerScreen(QPainter& painter, const QRect& area, const SimulatedPlayerState& state,
                       const std::deque<std::string>& trace)
{
    const QRect header(area.left(), area.top(), area.width(), headerHeight);
    // QRect's bottom() is the last row inside the rectangle, so the next part starts one below it.
    const QRect chips(area.left(), header.bottom() + 1, area.width(), chipRowHeight);
    const QRect picture(area.left(), chips.bottom() + 1, area.width(),
                        area.bottom() - chips.bottom());

    paintHeader(painter, header, state.camera);
    paintChips(painter, chips, state);

    // The first match wins: a missing camera hides the decoding state, and decoding off hides the
    // pause sign, which is drawn only over a scene.
    if (state.camera.empty())
        paintPlaceholder(painter, picture, QStringLiteral("No camera"), false);
    else if (!state.decoding)
        paintPlaceholder(painter, picture, QStringLiteral("Decoding off"), true);
    else {
        paintScene(painter, picture, state.picture, state.view);
        paintCrosshair(painter, picture);
        if (!state.playing)
            paintPaused(painter, picture);
    }

    // Set before measuring: the helpers above leave other sizes behind, and the box would be sized
    // for the wrong font.
    setPixelSize(painter, 10);
    const QStringList readout = viewReadout(state);
    int readoutWidth = 0;
    // Of the 12, paintBoxedLines takes 8 as side margins; the other 4 keep the widest line from
    // being elided.
    for (const QString& line : readout)
        readoutWidth = std::max(readoutWidth, painter.fontMetrics().horizontalAdvance(line) + 12);
    paintBoxedLines(painter,
                    QRect(picture.right() - readoutWidth + 1, picture.top(), readoutWidth,
                          int(readout.size()) * traceLineHeight + 4),
                    readout, QColor(255, 235, 150), Qt::AlignRight);

    if (trace.empty())
        return;
    QStringList lines;
    for (const auto& line : trace)
        lines << text(line);
    // The box sits on the picture's bottom edge and grows upwards: six lines make it 6 * 12 + 4 =
    // 76 high.
    const int height = int(lines.size()) * traceLineHeight + 4;
    paintBoxedLines(painter, QRect(picture.left(), picture.bottom() - height + 1, picture.width(), height),
                    lines, QColor(180, 255, 180), Qt::AlignLeft);
}

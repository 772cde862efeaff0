/*
 * Draws the button pictures in code from a table that pairs each control name with a pixel size
 * and a paint function. pictureFor finds the entry, prepares a transparent pixmap and a painter
 * with the ink brush and no pen, and lets the entry's function fill in the shape. The paint
 * functions rely on that setup and mostly keep one pixel free at the edges.
 */
#include "PictureArt.h"

#include "Failure.h"

#include <QPainter>
#include <QPolygonF>

#include <array>
#include <functional>
#include <string>

namespace {

const QColor ink(31, 58, 95);

enum class Direction { Up, Left, Right, Down };

// An arrow filling `box`, its tip towards `direction`.
QPolygonF arrow(const QRectF& box, Direction direction)
{
    // Pointing up in a unit square: head over the upper half, shaft below.
    const std::array<QPointF, 7> up{{{0.5, 0}, {1, 0.5}, {0.7, 0.5}, {0.7, 1}, {0.3, 1}, {0.3, 0.5}, {0, 0.5}}};
    QPolygonF shape;
    for (const QPointF& u : up) {
        QPointF q;
        // Each case mirrors or turns the upward arrow. The tip (0.5, 0) becomes (0.5, 1) for Down,
        // (0, 0.5) for Left and (1, 0.5) for Right.
        switch (direction) {
        case Direction::Up: q = u; break;
        case Direction::Down: q = {u.x(), 1 - u.y()}; break;
        case Direction::Left: q = {u.y(), u.x()}; break;
        case Direction::Right: q = {1 - u.y(), u.x()}; break;
        }
        shape << QPointF(box.left() + q.x() * box.width(), box.top() + q.y() * box.height());
    }
    return shape;
}

void paintArrow(QPainter& p, const QSize& size, Direction direction)
{
    // The box shrinks by one pixel on each side: a 20 by 17 picture gets an arrow of 18 by 15.
    p.drawPolygon(arrow(QRectF(QPointF(0, 0), QSizeF(size)).adjusted(1, 1, -1, -1), direction));
}

void paintHouse(QPainter& p, const QSize& size)
{
    const double w = size.width(), h = size.height();
    p.drawPolygon(QPolygonF({{w / 2, 1}, {w - 1, h * 0.48}, {1, h * 0.48}})); // roof
    p.drawRect(QRectF(w * 0.2, h * 0.48, w * 0.6, h * 0.52 - 1));            // walls
    // The door must come last: it is painted over the walls, and the brush stays white afterwards.
    p.setBrush(Qt::white);
    p.drawRect(QRectF(w * 0.42, h * 0.66, w * 0.16, h * 0.34 - 1));          // door
}

void paintDoubleArrow(QPainter& p, const QSize& size)
{
    // The head length follows from the height: at 32 by 14 it is 7.7, so the shaft runs from x 8.7
    // to 23.3.
    const double w = size.width(), h = size.height(), head = h * 0.55;
    p.drawPolygon(QPolygonF({{1, h / 2}, {1 + head, 1}, {1 + head, h * 0.35}, {w - 1 - head, h * 0.35},
                             {w - 1 - head, 1}, {w - 1, h / 2}, {w - 1 - head, h - 1},
                             {w - 1 - head, h * 0.65}, {1 + head, h * 0.65}, {1 + head, h - 1}}));
}

void paintBars(QPainter& p, const QSize& size)
{
    // At a width of 20 the bars cover x 5 to 8.6 and 11.4 to 15, which leaves equal margins of 5.
    const double w = size.width(), h = size.height();
    p.drawRect(QRectF(w * 0.25, 1, w * 0.18, h - 2));
    p.drawRect(QRectF(w * 0.57, 1, w * 0.18, h - 2));
}

void paintTrianglesApart(QPainter& p, const QSize& size)
{
    const double w = size.width(), h = size.height(), gap = 4;
    // At a width of 34 this is 15, so the bases stand at x 15 and 19 with the gap of 4 between
    // them, and the tips point outwards.
    const double half = (w - gap) / 2;
    p.drawPolygon(QPolygonF({{1, h / 2}, {half, 1}, {half, h - 1}}));
    p.drawPolygon(QPolygonF({{w - 1, h / 2}, {w - half, 1}, {w - half, h - 1}}));
}

struct Picture {
    std::string_view name;
    QSize size;
    std::function<void(QPainter&, const QSize&)> paint;
};

const std::array<Picture, 8>& pictures()
{
    // Built at the first call and kept; the array size has to match the number of entries.
    static const std::array<Picture, 8> all{{
        {"imgUp", {20, 17}, [](QPainter& p, const QSize& s) { paintArrow(p, s, Direction::Up); }},
        {"imgLeft", {18, 19}, [](QPainter& p, const QSize& s) { paintArrow(p, s, Direction::Left); }},
        {"imgHome", {20, 19}, paintHouse},
        {"imgRight", {17, 19}, [](QPainter& p, const QSize& s) { paintArrow(p, s, Direction::Right); }},
        {"imgDown", {20, 14}, [](QPainter& p, const QSize& s) { paintArrow(p, s, Direction::Down); }},
        {"imgCruise", {32, 14}, paintDoubleArrow},
        {"imgStop", {20, 14}, paintBars},
        {"imgPatrol", {34, 14}, paintTrianglesApart},
    }};
    return all;
}

} // namespace

QPixmap pictureFor(std::string_view controlName)
{
    for (const Picture& picture : pictures()) {
        if (picture.name != controlName)
            continue;
        QPixmap pixmap(picture.size);
        // A new pixmap's pixels are undefined until filled, and the shapes leave part of them
        // uncovered.
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(ink);
        picture.paint(painter, picture.size);
        return pixmap;
    }
    throw Failure("No picture is drawn for " + std::string(controlName));
}

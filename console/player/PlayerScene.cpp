/*
 * Paints a synthetic camera picture: a panorama that repeats sideways, seen through pan, tilt and
 * zoom and coloured by the picture values. paintScene() picks the block size for the compression
 * level and has paintWorld() draw either straight to the target or into a small image that is then
 * enlarged. paintWorld() sets up the view and repeats paintTile() across it. The scene's colours
 * pass through one ColourGrade, so a picture value affects all of them alike.
 */
#include "PlayerScene.h"

#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPolygonF>

#include <algorithm>
#include <array>
#include <cmath>

namespace {

constexpr double viewWidth = 352;  // world units across the picture at zoom 1
constexpr double tileWidth = 720;  // the panorama repeats after a full turn
constexpr double panUnit = 6;      // world units per pan step
constexpr double tiltUnit = 5;     // world units per tilt step
// y grows downwards and the horizon is 0, so -20 is a little above the horizon.
const QPointF home(180, -20);      // looks at the house and the colour bars

// The picture values applied to one colour; 0 everywhere leaves it unchanged.
class ColourGrade {
public:
    explicit ColourGrade(const PictureValues& values) : values_(values) {}

    QColor operator()(int red, int green, int blue) const
    {
        int hue = 0, saturation = 0, value = 0;
        QColor(red, green, blue).getHsv(&hue, &saturation, &value);
        // Qt gives greys the hue -1, which must stay as it is. A hue value turns by 3 degrees per
        // unit, and the second modulo brings negatives back: hue 20 with value -10 gives -10, then
        // 350.
        if (hue >= 0)
            hue = ((hue + values_.hue * 3) % 360 + 360) % 360;
        // 50 doubles the saturation and -50 removes it; the result is held to 255, the most
        // fromHsv() accepts.
        saturation = channel(saturation * (1.0 + values_.saturation / 50.0));
        const QColor shifted = QColor::fromHsv(hue, saturation, value);
        const double gain = 1.0 + values_.contrast / 50.0;
        const double lift = values_.brightness * 1.2;
        // Contrast spreads levels around the middle, 128: at contrast 25 the gain is 1.5 and level
        // 200 becomes 236. Brightness then shifts the result, 10 adding 12.
        const auto level = [&](int c) { return channel((c - 128) * gain + 128 + lift); };
        return {level(shifted.red()), level(shifted.green()), level(shifted.blue())};
    }

private:
    static int channel(double v) { return std::clamp(int(std::lround(v)), 0, 255); }

    PictureValues values_;
};

// One turn of the panorama, x from 0 to tileWidth, horizon at y = 0.
void paintTile(QPainter& p, const ColourGrade& grade)
{
    p.setPen(Qt::NoPen);

    p.setBrush(grade(250, 210, 60)); // sun
    p.drawEllipse(QPointF(520, -110), 20, 20);

    p.setBrush(grade(110, 130, 150)); // mountains
    p.drawPolygon(QPolygonF({{0, 0}, {60, -50}, {130, -20}, {210, -75}, {300, -10}, {380, -60},
                             {470, -25}, {560, -80}, {650, -30}, {720, 0}}));

    p.setBrush(grade(90, 90, 95)); // road with its centre line
    p.drawRect(QRectF(0, 40, tileWidth, 30));
    p.setBrush(grade(235, 235, 235));
    // 40 divides 720 evenly, so the dashes keep their spacing across the seam between tiles.
    for (double x = 0; x < tileWidth; x += 40)
        p.drawRect(QRectF(x, 54, 20, 2));

    p.setBrush(grade(200, 60, 50)); // house
    p.drawRect(QRectF(40, -40, 70, 50));
    p.setBrush(grade(110, 50, 30));
    p.drawPolygon(QPolygonF({{32, -40}, {75, -72}, {118, -40}}));
    p.setBrush(grade(255, 230, 140));
    p.drawRect(QRectF(50, -30, 14, 12));
    p.drawRect(QRectF(86, -30, 14, 12));
    p.setBrush(grade(80, 50, 30));
    p.drawRect(QRectF(68, -12, 14, 22));

    // Colour bars over a grey scale: hue, saturation, contrast and brightness
    // all show here first.
    p.setBrush(grade(70, 70, 70));
    p.drawRect(QRectF(196, -30, 4, 40));
    p.drawRect(QRectF(296, -30, 4, 40));
    constexpr std::array<std::array<int, 3>, 6> bars{
        {{220, 30, 30}, {230, 220, 40}, {40, 190, 60}, {40, 200, 210}, {40, 70, 220}, {200, 50, 200}}};
    for (std::size_t i = 0; i < bars.size(); ++i) {
        p.setBrush(grade(bars[i][0], bars[i][1], bars[i][2]));
        p.drawRect(QRectF(190 + 20.0 * i, -80, 20, 34));
    }
    for (int i = 0; i < 6; ++i) {
        // Six steps from 20 to 245, short of black and white, which leaves some room for
        // brightness and contrast to show.
        const int grey = 20 + 45 * i;
        p.setBrush(grade(grey, grey, grey));
        p.drawRect(QRectF(190 + 20.0 * i, -46, 20, 14));
    }

    for (double x : {360.0, 610.0}) { // trees
        p.setBrush(grade(100, 70, 40));
        p.drawRect(QRectF(x - 3, -20, 6, 26));
        p.setBrush(grade(40, 120, 50));
        p.drawEllipse(QPointF(x, -32), 18, 20);
    }

    p.setBrush(grade(60, 90, 170)); // tower with lit windows
    p.drawRect(QRectF(430, -110, 50, 120));
    p.setBrush(grade(200, 220, 255));
    for (int row = 0; row < 6; ++row)
        for (int col = 0; col < 3; ++col)
            p.drawRect(QRectF(437 + 14.0 * col, -102 + 18.0 * row, 8, 10));
}

void paintWorld(QPainter& p, const QRectF& target, const ColourGrade& grade, const PtzView& view)
{
    // The lower bound also keeps the scale above zero, without which the transform could not be
    // inverted below.
    const double zoom = std::clamp(view.zoomFactor(), 0.25, 16.0);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setClipRect(target);
    p.translate(target.center());
    // The width sets the scale for both axes, so nothing is distorted; a target 704 wide shows 2
    // pixels per unit at zoom 1.
    p.scale(zoom * target.width() / viewWidth, zoom * target.width() / viewWidth);
    // The transforms act on a point in reverse order: the spot looked at moves to the origin, is
    // scaled, then lands in the target's centre. Tilt is subtracted because up is negative: tilt 2
    // looks at y = -30.
    p.translate(-(home.x() + view.pan * panUnit), -(home.y() - view.tilt * tiltUnit));
    // This reads target as device coordinates, so the painter must arrive without a transform of
    // its own.
    const QRectF seen = p.worldTransform().inverted().mapRect(target);

    QLinearGradient sky(0, -160, 0, 0);
    sky.setColorAt(0, grade(70, 130, 210));
    sky.setColorAt(1, grade(190, 220, 245));
    // The height runs from the top edge down to the horizon, and is 0 when the view lies wholly
    // below it.
    p.fillRect(QRectF(seen.left(), seen.top(), seen.width(), std::max(0.0, -seen.top())), sky);
    p.fillRect(QRectF(seen.left(), 0, seen.width(), std::max(0.0, seen.bottom())),
               grade(70, 140, 60));

    // floor, not truncation, because tiles left of 0 count too: at zoom 1 and pan -1 the view runs
    // from -2 to 350 and needs tiles -1 and 0.
    const auto first = long(std::floor(seen.left() / tileWidth));
    const auto last = long(std::floor(seen.right() / tileWidth));
    for (long tile = first; tile <= last; ++tile) {
        p.save();
        p.translate(double(tile) * tileWidth, 0);
        paintTile(p, grade);
        p.restore();
    }
    p.restore();
}

// Side of a picture block per compression level 1 to 5.
int blockSize(std::int16_t compression)
{
    constexpr std::array<int, 5> sides{8, 5, 3, 2, 1};
    // Levels outside 1 to 5 take the nearest end, so the index stays within the array.
    return sides[std::size_t(std::clamp<int>(compression, 1, 5) - 1)];
}

} // namespace

void paintScene(QPainter& painter, const QRect& area, const PictureValues& picture,
                const PtzView& view)
{
    const ColourGrade grade(picture);
    const int block = blockSize(picture.compression);
    if (block == 1) {
        paintWorld(painter, area, grade, view);
        return;
    }
    // Drawn small and enlarged without smoothing, so the blocks show.
    QImage coarse((area.width() + block - 1) / block, (area.height() + block - 1) / block,
                  QImage::Format_RGB32);
    {
        // The inner scope ends this painter before the image is drawn from. The image starts
        // uninitialised; sky and ground together cover it all.
        QPainter small(&coarse);
        paintWorld(small, QRectF(QPointF(0, 0), QSizeF(coarse.size())), grade, view);
    }
    painter.save();
    // The small image is rounded up to whole blocks: 100 pixels at block 8 make 13 blocks, 104
    // pixels, and the clip cuts off the extra 4.
    painter.setClipRect(area);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawImage(QRect(area.topLeft(), coarse.size() * block), coarse);
    painter.restore();
}

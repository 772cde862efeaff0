#include "DialogUnits.h"

#include <QFontMetrics>

namespace {
// value * numerator / denominator rounded half away from zero, as MulDiv does.
int scaleRounded(int value, int numerator, int denominator)
{
    const long long product = static_cast<long long>(value) * numerator;
    const long long half = denominator / 2;
    return static_cast<int>(product >= 0 ? (product + half) / denominator : (product - half) / denominator);
}
} // namespace

DialogUnits::DialogUnits(int averageCharWidth, int charHeight)
    : averageCharWidth_(averageCharWidth)
    , charHeight_(charHeight)
{
}

DialogUnits DialogUnits::forFont(const QFont& font)
{
    // The average width of the 52 Latin letters, rounded; the full line height.
    const QFontMetrics metrics(font);
    const int letters = metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    return DialogUnits((letters / 26 + 1) / 2, metrics.height());
}

int DialogUnits::x(int units) const { return scaleRounded(units, averageCharWidth_, 4); }

int DialogUnits::y(int units) const { return scaleRounded(units, charHeight_, 8); }

QRect DialogUnits::rect(int left, int top, int width, int height) const
{
    return QRect(x(left), y(top), x(width), y(height));
}

QSize DialogUnits::size(int width, int height) const { return QSize(x(width), y(height)); }

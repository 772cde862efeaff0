/*
 * Checks the conversion from dialog units to pixels with hand-worked rectangles, then checks that
 * the base units taken from a real font agree with Qt's metrics for it.
 */
#include "DialogUnits.h"

#include <QFontMetrics>
#include <gtest/gtest.h>

#include <cmath>

namespace {

struct UnitsCase {
    const char* name;
    int charWidth, charHeight;
    QRect units; // left, top, width, height in dialog units
    QRect pixels;
};

class DialogUnitsConversion : public ::testing::TestWithParam<UnitsCase> {};

TEST_P(DialogUnitsConversion, RoundsEachMeasureToTheNearestPixel)
{
    const UnitsCase& row = GetParam();
    const DialogUnits units(row.charWidth, row.charHeight);
    EXPECT_EQ(units.rect(row.units.x(), row.units.y(), row.units.width(), row.units.height()), row.pixels);
}

// Horizontal measures are units × width / 4 and vertical ones units × height / 8, with halves
// rounded up: at 6 × 12 a left of 153 gives 229.5, so 230. Sizes are rounded by themselves, not as
// the difference of rounded edges: the edit's height of 17 gives 25.5, so 26, though its edges at
// 44 and 69 are 25 apart.
INSTANTIATE_TEST_SUITE_P(Template, DialogUnitsConversion,
    ::testing::Values(
        // 6 × 12: the base units of a 9-point Ming face at 96 dpi.
        UnitsCase { "DialogAt6x12", 6, 12, QRect(0, 0, 210, 89), QRect(0, 0, 315, 134) },
        UnitsCase { "ExitAt6x12", 6, 12, QRect(153, 68, 50, 14), QRect(230, 102, 75, 21) },
        UnitsCase { "EditAt6x12", 6, 12, QRect(7, 29, 186, 17), QRect(11, 44, 279, 26) },
        UnitsCase { "DialogAt7x15", 7, 15, QRect(0, 0, 210, 89), QRect(0, 0, 368, 167) },
        UnitsCase { "LabelAt7x15", 7, 15, QRect(7, 15, 64, 12), QRect(12, 28, 112, 23) }),
    [](const ::testing::TestParamInfo<UnitsCase>& info) { return std::string(info.param.name); });

TEST(DialogUnits, AverageWidthIsTheRoundedMeanOfTheLatinLetters)
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(12);
    const QFontMetrics metrics(font);
    const double mean = metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")) / 52.0;

    const DialogUnits units = DialogUnits::forFont(font);

    // Rounding to a whole pixel moves the mean by at most 0.5; the 1e-9 absorbs floating-point
    // error.
    EXPECT_LE(std::abs(units.averageCharWidth() - mean), 0.5 + 1e-9);
    EXPECT_EQ(units.charHeight(), metrics.height());
}

} // namespace

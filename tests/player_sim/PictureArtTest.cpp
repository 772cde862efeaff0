/*
 * Asks pictureFor() for each button picture by name and checks its exact size and that something
 * is drawn in it; a name without a picture must throw Failure.
 */
#include "Failure.h"
#include "PictureArt.h"

#include <gtest/gtest.h>

#include <QImage>

namespace {

struct PictureRow {
    const char* name;
    QSize size;
};

class PictureArtTest : public ::testing::TestWithParam<PictureRow> {};

// Stops at the first pixel that is not fully transparent. An empty image has no pixels to visit
// and so counts as having no ink.
bool hasInk(const QImage& image)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > 0)
                return true;
    return false;
}

TEST_P(PictureArtTest, IsDrawnAtItsExactSize)
{
    const QPixmap picture = pictureFor(GetParam().name);
    EXPECT_EQ(picture.size(), GetParam().size);
    // With a ratio of 1.0 the size checked above is the same in device pixels and in layout units.
    EXPECT_EQ(picture.devicePixelRatio(), 1.0);
    EXPECT_TRUE(hasInk(picture.toImage()));
}

INSTANTIATE_TEST_SUITE_P(Buttons, PictureArtTest,
                         ::testing::Values(PictureRow{"imgUp", {20, 17}},
                                           PictureRow{"imgLeft", {18, 19}},
                                           PictureRow{"imgHome", {20, 19}},
                                           PictureRow{"imgRight", {17, 19}},
                                           PictureRow{"imgDown", {20, 14}},
                                           PictureRow{"imgCruise", {32, 14}},
                                           PictureRow{"imgStop", {20, 14}},
                                           PictureRow{"imgPatrol", {34, 14}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PictureArt, UnknownNameFails)
{
    EXPECT_THROW(pictureFor("imgNowhere"), Failure);
}

} // namespace

#include "ShownView.h"

#include "I420Image.h"
#include "Scene.h"

Picture pictureOf(const QImage& image)
{
    Picture picture;
    picture.width = image.width();
    picture.height = image.height();
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            picture.rgb.insert(picture.rgb.end(), {static_cast<std::uint8_t>(qRed(pixel)),
                                                   static_cast<std::uint8_t>(qGreen(pixel)),
                                                   static_cast<std::uint8_t>(qBlue(pixel))});
        }
    return picture;
}

::testing::AssertionResult showsTheView(const QImage& image, const Scene& scene, const PtzPosition& at)
{
    const std::vector<Sighting> seen = sightings(pictureOf(image), scene, at);
    if (seen.empty())
        return ::testing::AssertionFailure() << "no landmark in view";
    for (const Sighting& sighting : seen)
        if (!sighting.matches)
            return ::testing::AssertionFailure() << sighting.describe();
    return ::testing::AssertionSuccess();
}

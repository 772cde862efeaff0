/*
 * Draws the still picture a camera looks at and works out which part of it a head position shows.
 * The constructor paints background, grid and labels first, then the numbered landmarks over them.
 * Layout and colours follow from the camera number alone, so a scene let go and drawn again comes
 * out the same. SharedScene::get hands out one such picture for as long as somebody holds it.
 */
#include "Scene.h"

#include "BitmapFont.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

namespace {

// Cells are 2560 / 5 = 512 by 1440 / 3 = 480 pixels. With a jitter of up to 48, a square reaches
// at most 48 + 80 = 128 pixels from its cell's centre, less than half of either side, so landmarks
// neither overlap nor leave the scene.
constexpr int LandmarkColumns = 5;
constexpr int LandmarkRows = 3;
constexpr int LandmarkSize = 160;
constexpr int LandmarkDigitScale = 8;
constexpr int MinorGrid = 80;
constexpr int MajorGrid = 320;

// Takes degrees from 0 to below 360. The whole part of h picks the sixth of the colour circle, and
// x is the channel that rises or falls within it: 24 degrees gives h = 0.4, x = 0.4 * chroma and
// the colour 217, 106, 33.
Rgb fromHue(double degrees)
{
    // Saturation and value 0.85: bright, distinct hues that stay apart after
    // chroma subsampling and compression.
    const double value = 0.85 * 255, chroma = value * 0.85, low = value - chroma;
    const double h = degrees / 60;
    const double x = chroma * (1 - std::abs(std::fmod(h, 2) - 1));
    double r = 0, g = 0, b = 0;
    switch (static_cast<int>(h)) {
    case 0: r = chroma, g = x; break;
    case 1: r = x, g = chroma; break;
    case 2: g = chroma, b = x; break;
    case 3: g = x, b = chroma; break;
    case 4: r = x, b = chroma; break;
    default: r = chroma, b = x; break;
    }
    const auto byte = [](double c) { return static_cast<std::uint8_t>(std::lround(c)); };
    return {byte(r + low), byte(g + low), byte(b + low)};
}

void drawBackground(I420Image& image)
{
    const int width = image.width(), height = image.height();
    // What each column contributes, worked out once: the grid lines and a
    // gentle rise of brightness to the right (and downwards, by row).
    std::vector<std::uint8_t> columnMajor(static_cast<std::size_t>(width)), columnMinor(columnMajor.size()),
        columnBase(columnMajor.size());
    for (int x = 0; x < width; ++x) {
        columnMajor[x] = x % MajorGrid < 3;
        columnMinor[x] = x % MinorGrid < 2;
        // Ends at 59 on the right, and rowBase adds at most 11, so the ground stays at 70 or
        // below, darker than the minor lines (78) and major lines (120).
        columnBase[x] = static_cast<std::uint8_t>(36 + 24 * x / width);
    }
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = image.y() + y * width;
        const bool majorRow = y % MajorGrid < 3, minorRow = y % MinorGrid < 2;
        if (majorRow) {
            std::fill_n(row, width, std::uint8_t{120});
            continue;
        }
        const auto rowBase = static_cast<std::uint8_t>(12 * y / height);
        for (int x = 0; x < width; ++x)
            row[x] = columnMajor[x] ? 120 : (minorRow || columnMinor[x]) ? 78 : columnBase[x] + rowBase;
    }
    // A faint tint that drifts across the scene, so even a bare stretch of
    // grid tells where it is. It changes along the rows only.
    const int chromaWidth = width / 2;
    for (int x = 0; x < chromaWidth; ++x) {
        const double angle = 2 * std::numbers::pi * x / chromaWidth;
        image.u()[x] = static_cast<std::uint8_t>(128 + std::lround(10 * std::cos(angle)));
        image.v()[x] = static_cast<std::uint8_t>(128 + std::lround(10 * std::sin(angle)));
    }
    for (int y = 1; y < height / 2; ++y) {
        std::copy_n(image.u(), chromaWidth, image.u() + y * chromaWidth);
        std::copy_n(image.v(), chromaWidth, image.v() + y * chromaWidth);
    }
    // The scene's size gives columns A to H and rows 1 to 5, the last row only half a cell high.
    for (int row = 0; row * MajorGrid < height; ++row)
        for (int column = 0; column * MajorGrid < width; ++column) {
            const std::string label = std::string(1, static_cast<char>('A' + column)) + std::to_string(row + 1);
            BitmapFont::draw(image, column * MajorGrid + 10, row * MajorGrid + 10, 3, label, 150);
        }
}

} // namespace

std::vector<Rgb> Scene::palette()
{
    std::vector<Rgb> colours;
    for (int i = 0; i < LandmarkColumns * LandmarkRows; ++i)
        colours.push_back(fromHue(360.0 * i / (LandmarkColumns * LandmarkRows)));
    return colours;
}

Scene::Scene(int camera) : panorama_(Width, Height)
{
    // A small generator seeded by the camera: each camera's landmarks stand a
    // little differently and wear other colours.
    unsigned state = 2166136261u ^ static_cast<unsigned>(camera * 7919);
    // Yields -48 to 48. Each call advances the shared state, so adding or reordering calls moves
    // the landmarks that follow.
    const auto jitter = [&state] {
        state = state * 1664525u + 1013904223u;
        return static_cast<int>((state >> 16) % 97) - 48;
    };
    const std::vector<Rgb> colours = palette();
    const int count = static_cast<int>(colours.size());
    for (int row = 0; row < LandmarkRows; ++row)
        for (int column = 0; column < LandmarkColumns; ++column) {
            const int index = row * LandmarkColumns + column;
            const double x = Width / LandmarkColumns * (column + 0.5) + jitter();
            const double y = Height / LandmarkRows * (row + 0.5) + jitter();
            // 7 is prime to the count, so neighbours differ by several hues;
            // the shared streams' common view is camera -1, so the hue is
            // taken modulo the count from above zero.
            const int hue = ((index * 7 + camera * 3) % count + count) % count;
            landmarks_.push_back({index + 1, x, y, LandmarkSize, colours[static_cast<std::size_t>(hue)]});
        }

    drawBackground(panorama_);
    for (const Landmark& landmark : landmarks_) {
        const int left = static_cast<int>(landmark.x) - landmark.size / 2;
        const int top = static_cast<int>(landmark.y) - landmark.size / 2;
        const Yuv colour = toYuv(landmark.colour);
        panorama_.fill(left, top, landmark.size, landmark.size, colour);
        const std::string number = std::to_string(landmark.number);
        const int scale = LandmarkDigitScale;
        BitmapFont::draw(panorama_, static_cast<int>(landmark.x) - BitmapFont::textWidth(number, scale) / 2,
                         static_cast<int>(landmark.y) - BitmapFont::GlyphHeight * scale / 2, scale, number,
                         colour.y > 128 ? Black.y : WhiteLuma);
    }
}

ViewWindow Scene::view(const PtzPosition& position)
{
    const double magnification = 1 + (MaximumMagnification - 1) * position.zoom;
    const double width = WideViewWidth / magnification, height = WideViewHeight / magnification;
    // Pan 1 puts the centre at 1280 + 960 = 2240, so the widest view spans 1920 to 2560 and just
    // touches the edge. Pan and tilt within -1 to 1 therefore keep the window inside the scene at
    // zoom 0 and above.
    const double centreX = Width / 2.0 + position.pan * (Width - WideViewWidth) / 2.0;
    // Subtracted because y grows downwards while positive tilt looks up.
    const double centreY = Height / 2.0 - position.tilt * (Height - WideViewHeight) / 2.0;
    return {centreX - width / 2, centreY - height / 2, width, height};
}

std::shared_ptr<const Scene> SharedScene::get() const
{
    // Held during the drawing too, so callers arriving together wait for one picture instead of
    // each drawing their own.
    const std::lock_guard lock(guard_);
    std::shared_ptr<const Scene> scene = drawn_.lock();
    if (!scene) {
        scene = std::make_shared<const Scene>(camera_);
        drawn_ = scene;
    }
    return scene;
}

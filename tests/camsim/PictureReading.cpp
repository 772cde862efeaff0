/*
 * Reads camsim's pictures back into facts that a test can check: the number in the overlay, and
 * the colours at the landmarks. Positions come from the same overlayLayout and Scene::view that
 * the rest of the test code uses, so pixels are looked up where they should be, not searched for.
 * lookingAt works the other way, from a landmark to the head position that brings it into view.
 */
#include "PictureReading.h"

#include "BitmapFont.h"
#include "FrameRenderer.h"
#include "RtspViewer.h"
#include "Scene.h"

#include <limits>

namespace {

// A colour of the bare scene between landmarks: dark and grey.
constexpr Rgb Background{40, 40, 40};

// Squared distance in RGB, enough for ranking colours; zero means the two are identical.
int distance(Rgb a, Rgb b)
{
    const int dr = a.r - b.r, dg = a.g - b.g, db = a.b - b.b;
    return dr * dr + dg * dg + db * db;
}

std::string text(Rgb colour)
{
    return "(" + std::to_string(colour.r) + "," + std::to_string(colour.g) + "," + std::to_string(colour.b) + ")";
}

} // namespace

// Rebuilds each digit as a bitmap and takes the font digit with the fewest differing cells; on a
// tie the lower digit stays.
std::optional<std::uint64_t> readCounter(int width, int height, const std::function<int(int, int)>& luma)
{
    const OverlayLayout layout = overlayLayout(width, height);
    const int scale = layout.scale;
    std::uint64_t counter = 0;
    for (int digit = 0; digit < CounterDigits; ++digit) {
        // The + 1 skips one character cell before the first digit.
        const int left = layout.counterX + (digit + 1) * BitmapFont::Advance * scale;
        BitmapFont::Glyph seen{};
        // Samples the middle of each scaled font cell: at scale 2, column 3 is read at left + 7.
        // Column 0 goes to bit 0x10, matching the bit order of the font's rows.
        for (int row = 0; row < BitmapFont::GlyphHeight; ++row)
            for (int column = 0; column < BitmapFont::GlyphWidth; ++column)
                if (luma(left + column * scale + scale / 2, layout.counterY + row * scale + scale / 2) > 128)
                    seen[row] |= static_cast<std::uint8_t>(0x10 >> column);
        int best = -1, bestMiss = std::numeric_limits<int>::max();
        for (int candidate = 0; candidate <= 9; ++candidate) {
            const BitmapFont::Glyph& glyph = BitmapFont::glyph(static_cast<char>('0' + candidate));
            int miss = 0;
            for (int row = 0; row < BitmapFont::GlyphHeight; ++row)
                miss += __builtin_popcount(glyph[row] ^ seen[row]);
            if (miss < bestMiss)
                best = candidate, bestMiss = miss;
        }
        // Two wrong cells are tolerated; a third rejects the whole counter, not just this digit.
        if (bestMiss > 2)
            return std::nullopt;
        counter = counter * 10 + static_cast<std::uint64_t>(best);
    }
    return counter;
}

std::optional<std::uint64_t> readCounter(const Picture& picture)
{
    return readCounter(picture.width, picture.height, [&](int x, int y) {
        // The weights add up to 1000, so white gives 255 and the result stays on the 0 to 255
        // scale that the threshold of 128 expects.
        const Rgb colour = picture.at(x, y);
        return (299 * colour.r + 587 * colour.g + 114 * colour.b) / 1000;
    });
}

std::string Sighting::describe() const
{
    return "landmark " + std::to_string(number) + " at (" + std::to_string(x) + "," + std::to_string(y)
        + "): expected " + text(expected) + ", seen " + text(seen);
}

std::vector<Sighting> sightings(const Picture& picture, const Scene& scene, const PtzPosition& position)
{
    const ViewWindow view = Scene::view(position);
    const int band = overlayLayout(picture.width, picture.height).bandHeight;
    const int margin = 8;
    std::vector<Rgb> candidates = Scene::palette();
    candidates.push_back(Background);
    std::vector<Sighting> found;
    for (const Landmark& landmark : scene.landmarks()) {
        // Below the number, well inside the square.
        const double sceneX = landmark.x, sceneY = landmark.y + 0.3 * landmark.size;
        const int x = static_cast<int>((sceneX - view.x) / view.width * picture.width);
        const int y = static_cast<int>((sceneY - view.y) / view.height * picture.height);
        // Leaves out landmarks outside the view as well as those under the text bands or near an
        // edge.
        if (x < margin || x >= picture.width - margin || y < band + margin || y >= picture.height - band - margin)
            continue;
        const Rgb seen = picture.mean(x, y, 2);
        Rgb nearest = Background;
        for (const Rgb& candidate : candidates)
            if (distance(seen, candidate) < distance(seen, nearest))
                nearest = candidate;
        found.push_back({landmark.number, x, y, landmark.colour, seen, distance(nearest, landmark.colour) == 0});
    }
    return found;
}

PtzPosition lookingAt(const Scene& scene, int landmark, double zoom)
{
    // Landmark numbers start at 1; at() throws for a number outside the list, 0 included.
    const Landmark& target = scene.landmarks().at(static_cast<std::size_t>(landmark - 1));
    // Landmarks near the edge of the scene lie past the centre of any view:
    // the head turns as far as it can.
    return PtzMotion::clamped({(target.x - Scene::Width / 2.0) / ((Scene::Width - Scene::WideViewWidth) / 2.0),
            -(target.y - Scene::Height / 2.0) / ((Scene::Height - Scene::WideViewHeight) / 2.0), zoom});
}

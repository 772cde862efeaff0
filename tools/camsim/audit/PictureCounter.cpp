/*
 * Reads the frame number drawn in a picture back from its brightness plane. Each digit is sampled
 * at the place the overlay layout gives it and compared with the font's ten digit shapes. One
 * digit that cannot be read makes the whole number unreadable, so a wrong number is not pieced
 * together from the rest.
 */
#include "PictureCounter.h"

#include "BitmapFont.h"
#include "FrameRenderer.h"

#include <bitset>

namespace {

constexpr int Cells = BitmapFont::GlyphWidth * BitmapFont::GlyphHeight;
constexpr int MostWrongCells = 3; // compression may blur a few

std::bitset<Cells> pattern(const BitmapFont::Glyph& glyph)
{
    std::bitset<Cells> bits;
    for (int row = 0; row < BitmapFont::GlyphHeight; ++row)
        for (int column = 0; column < BitmapFont::GlyphWidth; ++column)
            bits[static_cast<std::size_t>(row * BitmapFont::GlyphWidth + column)] = glyph[row] & (0x10 >> column);
    return bits;
}

} // namespace

std::optional<std::uint64_t> readPictureCounter(const std::uint8_t* luma, int width, int height, int stride)
{
    const OverlayLayout layout = overlayLayout(width, height);
    const int scale = layout.scale;
    std::uint64_t number = 0;
    for (int digit = 1; digit <= CounterDigits; ++digit) { // after the '#'
        const int left = layout.counterX + digit * BitmapFont::Advance * scale;
        std::bitset<Cells> seen;
        for (int row = 0; row < BitmapFont::GlyphHeight; ++row)
            for (int column = 0; column < BitmapFont::GlyphWidth; ++column) {
                // Samples the middle of each scaled cell, away from blurred edges: at scale 2,
                // column 3 is read at left + 7.
                const int x = left + column * scale + scale / 2, y = layout.counterY + row * scale + scale / 2;
                if (x < 0 || y < 0 || x >= width || y >= height)
                    return std::nullopt;
                seen[static_cast<std::size_t>(row * BitmapFont::GlyphWidth + column)] = luma[y * stride + x] > 128;
            }
        int best = -1;
        std::size_t fewest = Cells;
        for (int value = 0; value < 10; ++value) {
            const std::size_t wrong = (seen ^ pattern(BitmapFont::glyph(static_cast<char>('0' + value)))).count();
            if (wrong < fewest) {
                fewest = wrong;
                best = value;
            }
        }
        // Three differing cells are still accepted, four are not.
        if (best < 0 || fewest > MostWrongCells)
            return std::nullopt;
        // Digits come most significant first, so 0, 4, 2 builds 0, 4, 42.
        number = number * 10 + static_cast<std::uint64_t>(best);
    }
    return number;
}

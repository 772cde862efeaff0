#pragma once
#include <array>
#include <cstdint>
#include <string_view>

class I420Image;

// A 5x7 pixel font of capitals, digits and a few signs, drawn at a whole
// scale: cheap enough to draw over every frame. Lower-case letters are drawn
// as capitals; a character the font lacks as '?'.
namespace BitmapFont {

inline constexpr int GlyphWidth = 5;
inline constexpr int GlyphHeight = 7;
inline constexpr int Advance = 6; // glyph and one column of space

using Glyph = std::array<std::uint8_t, GlyphHeight>; // one row a byte, bit 4 the leftmost pixel

const Glyph& glyph(char c);
int textWidth(std::string_view text, int scale);
// Sets the luma of the text's pixels; what lies between them is left alone.
void draw(I420Image& image, int x, int y, int scale, std::string_view text, std::uint8_t luma);

} // namespace BitmapFont

/*
 * Converts colours and draws solid rectangles in planar pictures, where one chroma sample serves
 * two by two luma pixels.
 */
#include "I420Image.h"

#include <algorithm>
#include <cmath>

Yuv toYuv(Rgb colour)
{
    const double r = colour.r, g = colour.g, b = colour.b;
    const auto byte = [](double value) { return static_cast<std::uint8_t>(std::clamp(std::lround(value), 0L, 255L)); };
    // White gives 235, 128, 128 and black 16, 128, 128, the same as WhiteLuma and Black.
    return {byte(16 + 0.257 * r + 0.504 * g + 0.098 * b), byte(128 - 0.148 * r - 0.291 * g + 0.439 * b),
            byte(128 + 0.439 * r - 0.368 * g - 0.071 * b)};
}

// owned_ is declared before data_, so its memory exists when data_ is set. Moving the image keeps
// data_ valid, as a moved vector hands over its buffer.
I420Image::I420Image(int width, int height)
    : width_(width), height_(height), owned_(bytes(width, height)), data_(owned_.data())
{
}

I420Image::I420Image(int width, int height, std::uint8_t* memory) : width_(width), height_(height), data_(memory) {}

void I420Image::fill(int x, int y, int width, int height, Yuv colour)
{
    // Columns 3 to 6 (x 3, width 4) widen to 2 to 7; what lies outside the picture is cut off.
    const int left = std::max(0, x) & ~1;
    const int top = std::max(0, y) & ~1;
    const int right = std::min(width_, (x + width + 1) & ~1);
    const int bottom = std::min(height_, (y + height + 1) & ~1);
    if (left >= right || top >= bottom)
        return;
    for (int row = top; row < bottom; ++row)
        std::fill_n(this->y() + row * width_ + left, right - left, colour.y);
    const int chromaWidth = width_ / 2;
    for (int row = top / 2; row < bottom / 2; ++row) {
        std::fill_n(u() + row * chromaWidth + left / 2, (right - left) / 2, colour.u);
        std::fill_n(v() + row * chromaWidth + left / 2, (right - left) / 2, colour.v);
    }
}

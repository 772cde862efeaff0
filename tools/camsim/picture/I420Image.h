#pragma once
#include <cstdint>
#include <vector>

// A colour as the picture stores it: BT.601 studio-range Y, Cb, Cr.
struct Yuv {
    std::uint8_t y;
    std::uint8_t u;
    std::uint8_t v;
};

struct Rgb {
    std::uint8_t r;
    std::uint8_t g;
    std::uint8_t b;
};

Yuv toYuv(Rgb colour);

// A planar 4:2:0 picture of even size, planes packed one after another
// (the layout GStreamer gives I420 of widths that are a multiple of 8),
// in memory of its own or in memory it is lent (a buffer being filled).
class I420Image {
public:
    I420Image(int width, int height);
    // Draws into `memory` of bytes(width, height), which outlives the image.
    I420Image(int width, int height, std::uint8_t* memory);
    I420Image(I420Image&&) = default;
    I420Image& operator=(I420Image&&) = default;
    static std::size_t bytes(int width, int height) { return static_cast<std::size_t>(width * height * 3 / 2); }

    int width() const { return width_; }
    int height() const { return height_; }
    std::uint8_t* y() { return data_; }
    std::uint8_t* u() { return y() + width_ * height_; }
    std::uint8_t* v() { return u() + (width_ / 2) * (height_ / 2); }
    const std::uint8_t* data() const { return data_; }
    const std::uint8_t* y() const { return data_; }
    const std::uint8_t* u() const { return y() + width_ * height_; }
    const std::uint8_t* v() const { return u() + (width_ / 2) * (height_ / 2); }
    std::size_t size() const { return bytes(width_, height_); }

    // Fills the rectangle, widened to even edges so the chroma covers it whole.
    void fill(int x, int y, int width, int height, Yuv colour);

private:
    int width_;
    int height_;
    std::vector<std::uint8_t> owned_; // empty when lent memory
    std::uint8_t* data_;
};

// Studio-range extremes, for text and its backing.
inline constexpr Yuv Black{16, 128, 128};
inline constexpr std::uint8_t WhiteLuma = 235;

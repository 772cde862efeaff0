/*
 * Renders a camera's picture in two layers: a crop of the shared panorama, then text boxes on top.
 * render() redraws the crop only when the position differs from the one the frame already holds,
 * and redraws the text on each call. The layout is computed once from the frame size. Both layers
 * go into one reused image, so a caller must use or copy the result before the next render().
 */
#include "FrameRenderer.h"

#include "BitmapFont.h"
#include "Scene.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

// Boxes reach one margin beyond their text on each side, so text placed one margin inside the band
// puts the box flush with the frame's edge.
OverlayLayout overlayLayout(int width, int height)
{
    // Text grows with the frame but stays legible on small ones: height 720 gives 720 / 160 = 4,
    // while height 240 gives 1 and is raised to 2.
    const int scale = std::max(2, height / 160);
    const int margin = 2 * scale;
    const int band = BitmapFont::GlyphHeight * scale + 2 * margin;
    // One character more than the digits, for the '#'.
    const int counterWidth = BitmapFont::textWidth(std::string(CounterDigits + 1, '0'), scale);
    return {scale, band, margin, margin, margin, height - band + margin, width - margin - counterWidth,
            height - band + margin};
}

FrameRenderer::FrameRenderer(const Scene& scene, std::string name, int width, int height)
    : scene_(scene), name_(std::move(name)), layout_(overlayLayout(width, height)), frame_(width, height),
      columns_(static_cast<std::size_t>(width)), chromaColumns_(static_cast<std::size_t>(width / 2))
{
}

const I420Image& FrameRenderer::render(const PtzPosition& position, std::time_t clock, std::uint64_t frameNumber)
{
    // Exact comparison is enough: any change of position, however small, redraws the view, and an
    // unchanged one compares equal.
    if (!drawn_ || drawn_->pan != position.pan || drawn_->tilt != position.tilt || drawn_->zoom != position.zoom)
        drawView(position);
    drawOverlay(clock, frameNumber);
    return frame_;
}

// Overwrites the whole frame, overlay included, so drawOverlay must follow it.
void FrameRenderer::drawView(const PtzPosition& position)
{
    drawn_ = position;
    const ViewWindow view = Scene::view(position);
    const I420Image& panorama = scene_.panorama();
    const int width = frame_.width(), height = frame_.height();
    const int sceneWidth = panorama.width(), sceneHeight = panorama.height();
    // Each frame pixel takes the scene pixel under its centre.
    const auto sceneColumn = [&](double frameX) {
        // Rounding at the rim could give an index just outside the panorama; the clamp repeats the
        // edge pixel instead of reading past the plane.
        return std::clamp(static_cast<int>(view.x + frameX * view.width / width), 0, sceneWidth - 1);
    };
    const auto sceneRow = [&](double frameY) {
        return std::clamp(static_cast<int>(view.y + frameY * view.height / height), 0, sceneHeight - 1);
    };
    // The column mapping is the same for each row, so it is worked out once here and only looked
    // up in the loops below.
    for (int x = 0; x < width; ++x)
        columns_[x] = sceneColumn(x + 0.5);
    // A chroma sample covers two luma columns, so its centre lies at 2 * x + 1. The scene column
    // found there is halved to index the scene's chroma plane: column 7 becomes 3.
    for (int x = 0; x < width / 2; ++x)
        chromaColumns_[x] = sceneColumn(2 * x + 1.0) / 2;

    for (int y = 0; y < height; ++y) {
        const std::uint8_t* from = panorama.y() + sceneRow(y + 0.5) * sceneWidth;
        std::uint8_t* to = frame_.y() + y * width;
        for (int x = 0; x < width; ++x)
            to[x] = from[columns_[x]];
    }
    const int chromaWidth = width / 2, sceneChromaWidth = sceneWidth / 2;
    for (int y = 0; y < height / 2; ++y) {
        // The halving must come before the multiplication, as whole rows are meant: scene row 5
        // gives chroma row 2, hence 2 * sceneChromaWidth.
        const int offset = sceneRow(2 * y + 1.0) / 2 * sceneChromaWidth;
        const std::uint8_t* fromU = panorama.u() + offset;
        const std::uint8_t* fromV = panorama.v() + offset;
        std::uint8_t* toU = frame_.u() + y * chromaWidth;
        std::uint8_t* toV = frame_.v() + y * chromaWidth;
        for (int x = 0; x < chromaWidth; ++x) {
            toU[x] = fromU[chromaColumns_[x]];
            toV[x] = fromV[chromaColumns_[x]];
        }
    }
}

// Each box is filled before its text is drawn, which wipes the previous text. Clock and counter
// have a fixed number of characters, so an old box leaves no remains beside a new one.
void FrameRenderer::drawOverlay(std::time_t clock, std::uint64_t frameNumber)
{
    const int scale = layout_.scale, margin = 2 * scale;
    const auto boxed = [&](int x, int y, const std::string& text) {
        frame_.fill(x - margin, y - margin, BitmapFont::textWidth(text, scale) + 2 * margin,
                    BitmapFont::GlyphHeight * scale + 2 * margin, Black);
        BitmapFont::draw(frame_, x, y, scale, text, WhiteLuma);
    };
    std::tm local{};
    localtime_r(&clock, &local);
    char time[16];
    std::snprintf(time, sizeof time, "%02d:%02d:%02d", local.tm_hour, local.tm_min, local.tm_sec);
    char counter[32];
    // The remainder keeps the counter at its fixed width: frame 10,000,003 shows as #0000003.
    std::snprintf(counter, sizeof counter, "#%0*llu", CounterDigits,
                  static_cast<unsigned long long>(frameNumber % CounterWrap));
    boxed(layout_.nameX, layout_.nameY, name_);
    boxed(layout_.clockX, layout_.clockY, time);
    boxed(layout_.counterX, layout_.counterY, counter);
}

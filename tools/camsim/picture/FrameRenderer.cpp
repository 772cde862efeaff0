/*
 * Turns a camera's position, imaging values, clock and frame number into a finished picture.
 * render() works from back to front: the crop of the panorama, the imaging change, the figure,
 * then the boxed text, each drawn over what came before. The crop goes through lookup tables that
 * name a scene column or row for each frame cell, so one copying routine serves all three planes.
 * Tables, pictures and clock text are kept between calls without a lock, so calls on one renderer
 * must not overlap.
 */
#include "FrameRenderer.h"

#include "BitmapFont.h"
#include "Scene.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

constexpr int FixedShift = 16; // scene positions in 1/65536 of a pixel

// The scene index under each of `count` frame cells spread over `span`
// scene pixels from `start`, each at its cell's centre and `stride` frame
// pixels apart (1 for luma, 2 for chroma, halved back into chroma cells).
void mapCells(std::vector<int>& cells, double start, double span, int frameSize, int stride, int limit)
{
    // With 1280 scene pixels over a frame of 640 from 0, the step is 2: luma starts at 1 and takes
    // columns 1, 3, 5, while chroma starts at 2, moves on by 4 and, once halved, takes 1, 3, 5 of
    // its own plane.
    const auto step = static_cast<std::int64_t>(std::llround(span / frameSize * (1 << FixedShift)));
    std::int64_t at = std::llround((start + span / frameSize * (stride / 2.0)) * (1 << FixedShift));
    for (int& cell : cells) {
        // The clamp comes before the halving because `limit` counts luma pixels; it holds a
        // position past the scene's edge on the outermost pixel.
        cell = std::clamp(static_cast<int>(at >> FixedShift), 0, limit - 1) / stride;
        at += step * stride;
    }
}

// Whether the cells run one by one, as the view at its widest does on the
// main stream: then a row is one block copy.
bool consecutive(const std::vector<int>& cells)
{
    for (std::size_t i = 1; i < cells.size(); ++i)
        if (cells[i] != cells[0] + static_cast<int>(i))
            return false;
    return true;
}

} // namespace

OverlayLayout overlayLayout(int width, int height)
{
    // At a height of 720 the scale is 4, the margin 8 and the band 44, so the clock's text starts
    // at row 684 and its box reaches the last row. Below 480 rows the scale stays at 2.
    const int scale = std::max(2, height / 160);
    const int margin = 2 * scale;
    const int band = BitmapFont::GlyphHeight * scale + 2 * margin;
    // One zero more than the digits makes room for the '#'.
    const int counterWidth = BitmapFont::textWidth(std::string(CounterDigits + 1, '0'), scale);
    return {scale, band, margin, margin, margin, height - band + margin, width - margin - counterWidth,
            height - band + margin};
}

int MovingFigure::left(int frameWidth, int frameHeight, double progress)
{
    // In a 1280 by 720 frame the figure is 120 wide: its left edge goes from -120 through 580 half
    // way to 1280, out of sight at both ends.
    const int figureWidth = static_cast<int>(frameHeight * WidthShare);
    return static_cast<int>(-figureWidth + progress * (frameWidth + figureWidth));
}

int MovingFigure::top(int frameHeight)
{
    return static_cast<int>(frameHeight * (1 - HeightShare) / 2);
}

// The tables get their lengths here, half as many cells for chroma, so the size must be even and a
// frame given to render() must have exactly this size.
FrameRenderer::FrameRenderer(std::shared_ptr<const Scene> scene, std::string name, int width, int height)
    : scene_(std::move(scene)), name_(std::move(name)), layout_(overlayLayout(width, height)), view_(width, height),
      frame_(width, height), columns_(static_cast<std::size_t>(width)), chromaColumns_(static_cast<std::size_t>(width / 2)),
      rows_(static_cast<std::size_t>(height)), chromaRows_(static_cast<std::size_t>(height / 2))
{
}

const I420Image& FrameRenderer::render(const FrameState& state)
{
    render(state, frame_);
    return frame_;
}

void FrameRenderer::render(const FrameState& state, I420Image& frame)
{
    if (!sameImaging(adjustment_.values(), state.imaging))
        adjustment_ = PictureAdjustment(state.imaging);
    const PtzPosition& position = state.position;
    const bool moved =
        !viewed_ || viewed_->pan != position.pan || viewed_->tilt != position.tilt || viewed_->zoom != position.zoom;
    if (moved && adjustment_.neutral()) {
        // The head moves: the next frame needs a view of its own anyway.
        drawView(position, frame);
        viewed_.reset();
    } else {
        if (moved) {
            // The view is kept without the imaging change, so new imaging values can be applied to
            // it without going back to the panorama.
            drawView(position, view_);
            viewed_ = position;
        }
        // The planes lie packed in one run, so a single copy takes all three.
        if (adjustment_.neutral())
            std::memcpy(frame.y(), view_.data(), view_.size());
        else
            adjustment_.apply(view_, frame);
    }
    // Figure and text come after the imaging change and so keep their own colours at any setting.
    if (state.motion)
        drawFigure(*state.motion, frame);
    drawOverlay(state.clock, state.number, frame);
}

void FrameRenderer::drawView(const PtzPosition& position, I420Image& into)
{
    const ViewWindow view = Scene::view(position);
    const I420Image& panorama = scene_->panorama();
    const int width = into.width(), height = into.height();
    const int sceneWidth = panorama.width(), sceneHeight = panorama.height();
    mapCells(columns_, view.x, view.width, width, 1, sceneWidth);
    mapCells(chromaColumns_, view.x, view.width, width, 2, sceneWidth);
    mapCells(rows_, view.y, view.height, height, 1, sceneHeight);
    mapCells(chromaRows_, view.y, view.height, height, 2, sceneHeight);

    // A row that takes the same scene row as the one above is a copy of it.
    const auto drawPlane = [](const std::uint8_t* scene, int sceneStride, std::uint8_t* frame, int frameStride,
                              const std::vector<int>& rowsOf, const std::vector<int>& columnsOf) {
        // The tables hold only cells inside the scene, so when they run one by one a block of the
        // whole row's length stays inside the scene's row.
        const bool block = consecutive(columnsOf);
        const auto length = static_cast<std::size_t>(frameStride);
        // Rows are written from the top down, so the one above is finished when a repeat copies
        // it.
        for (std::size_t y = 0; y < rowsOf.size(); ++y) {
            std::uint8_t* to = frame + y * length;
            const std::uint8_t* from = scene + static_cast<std::size_t>(rowsOf[y]) * static_cast<std::size_t>(sceneStride);
            if (y > 0 && rowsOf[y] == rowsOf[y - 1])
                std::memcpy(to, to - length, length);
            else if (block)
                std::memcpy(to, from + columnsOf.front(), length);
            else
                for (std::size_t x = 0; x < length; ++x)
                    to[x] = from[columnsOf[x]];
        }
    };
    drawPlane(panorama.y(), sceneWidth, into.y(), width, rows_, columns_);
    drawPlane(panorama.u(), sceneWidth / 2, into.u(), width / 2, chromaRows_, chromaColumns_);
    drawPlane(panorama.v(), sceneWidth / 2, into.v(), width / 2, chromaRows_, chromaColumns_);
}

void FrameRenderer::drawFigure(double progress, I420Image& frame) const
{
    const int height = frame.height();
    const int width = static_cast<int>(height * MovingFigure::WidthShare);
    const int tall = static_cast<int>(height * MovingFigure::HeightShare);
    // At a height of 720 the body is 120 by 180 from row 300, with a head of 60 by 60 above its
    // middle. fill() cuts off what lies outside the frame while the figure enters or leaves.
    const int left = MovingFigure::left(frame.width(), height, progress), top = MovingFigure::top(height);
    // A body and a darker head, so the figure has an outline an encoder keeps.
    frame.fill(left, top + tall / 4, width, tall - tall / 4, toYuv(MovingFigure::Colour));
    frame.fill(left + width / 4, top, width / 2, tall / 4, toYuv({120, 60, 20}));
}

void FrameRenderer::drawOverlay(std::time_t clock, std::uint64_t frameNumber, I420Image& frame)
{
    const int scale = layout_.scale, margin = 2 * scale;
    // The box must come before the letters: the font sets only luma, and the box's neutral chroma
    // keeps the scene from tinting them.
    const auto boxed = [&](int x, int y, const std::string& text) {
        frame.fill(x - margin, y - margin, BitmapFont::textWidth(text, scale) + 2 * margin,
                   BitmapFont::GlyphHeight * scale + 2 * margin, Black);
        BitmapFont::draw(frame, x, y, scale, text, WhiteLuma);
    };
    // clockShown_ starts empty, which differs from any time, so the first frame makes the text.
    if (clock != clockShown_) {
        std::tm local{};
        localtime_r(&clock, &local);
        char time[16];
        std::snprintf(time, sizeof time, "%02d:%02d:%02d", local.tm_hour, local.tm_min, local.tm_sec);
        clockShown_ = clock;
        clockText_ = time;
    }
    // The remainder keeps the number within the digits the layout has room for: frame 12,345,678
    // shows as #2345678.
    char counter[32];
    std::snprintf(counter, sizeof counter, "#%0*llu", CounterDigits,
                  static_cast<unsigned long long>(frameNumber % CounterWrap));
    boxed(layout_.nameX, layout_.nameY, name_);
    boxed(layout_.clockX, layout_.clockY, clockText_);
    boxed(layout_.counterX, layout_.counterY, counter);
}

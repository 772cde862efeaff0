// camsim's frames drawn in-process: the view sampled from the scene as the
// head points (the row copies and repeats give what plain nearest-pixel
// sampling gives), the imaging values changing the picture the way each
// name says, and the figure of scene motion: there while the scene moves,
// where its progress puts it, and nothing but the overlay changing while
// the scene is still, so a motion detector sees motion only then.
#include "FrameRenderer.h"
#include "Scene.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>

namespace {

// Whether `luma` is the scene pixel under a frame pixel's centre, worked out
// plainly; a centre on the edge between two pixels may take either.
bool isScenePixelUnder(std::uint8_t luma, const I420Image& scene, const ViewWindow& view, int width, int height, int x,
                       int y)
{
    const double sceneX = view.x + (x + 0.5) * view.width / width;
    const double sceneY = view.y + (y + 0.5) * view.height / height;
    const auto candidates = [](double at, int size) {
        const auto clamped = [size](double value) { return std::clamp(static_cast<int>(std::floor(value)), 0, size - 1); };
        return std::array{clamped(at - 1e-6), clamped(at + 1e-6)};
    };
    for (const int row : candidates(sceneY, scene.height()))
        for (const int column : candidates(sceneX, scene.width()))
            if (scene.y()[row * scene.width() + column] == luma)
                return true;
    return false;
}

struct ViewCase {
    const char* name;
    int width, height;
    PtzPosition position;
};

class FrameView : public testing::TestWithParam<ViewCase> {};

// Between the overlay bands, every luma pixel is the scene pixel under it.
TEST_P(FrameView, EveryPixelIsTheScenePixelUnderIt)
{
    const ViewCase& c = GetParam();
    const auto scene = std::make_shared<const Scene>(1);
    FrameRenderer renderer(scene, "Camera 2", c.width, c.height);
    FrameState state;
    state.position = c.position;
    const I420Image& frame = renderer.render(state);
    const ViewWindow view = Scene::view(c.position);
    // The overlay's boxes reach a row past their bands, widened to even rows.
    const int band = overlayLayout(c.width, c.height).bandHeight + 1;
    int differing = 0;
    for (int y = band; y < c.height - band; ++y)
        for (int x = 0; x < c.width; ++x)
            differing += !isScenePixelUnder(frame.y()[y * c.width + x], scene->panorama(), view, c.width, c.height, x, y);
    EXPECT_EQ(differing, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Views, FrameView,
    testing::Values(ViewCase{"main_wide_centre", 640, 480, {0, 0, 0}},
                    ViewCase{"main_wide_part_way", 640, 480, {-0.3719, 0.21, 0}},
                    ViewCase{"main_at_the_edges", 640, 480, {1, -1, 0}},
                    ViewCase{"main_zoomed", 640, 480, {0.4, 0.1, 0.63}},
                    ViewCase{"sub_wide", 352, 240, {-0.5, 0.5, 0}},
                    ViewCase{"large_zoomed", 1280, 720, {0.2, -0.3, 0.9}}),
    [](const testing::TestParamInfo<ViewCase>& info) { return std::string(info.param.name); });

// Statistics of the picture between the overlay bands.
struct PictureFigures {
    double meanLuma;
    double lumaSpread;   // standard deviation
    double chromaSpread; // mean distance of U and V from neutral
    double edges;        // mean difference between horizontal neighbours
};

PictureFigures figures(const I420Image& frame)
{
    const int width = frame.width(), height = frame.height(), band = overlayLayout(width, height).bandHeight;
    double sum = 0, squares = 0, edges = 0, chroma = 0;
    long count = 0, chromaCount = 0;
    for (int y = band; y < height - band; ++y)
        for (int x = 0; x < width; ++x, ++count) {
            const double luma = frame.y()[y * width + x];
            sum += luma, squares += luma * luma;
            if (x > 0)
                edges += std::abs(luma - frame.y()[y * width + x - 1]);
        }
    for (int y = band / 2; y < (height - band) / 2; ++y)
        for (int x = 0; x < width / 2; ++x, ++chromaCount)
            chroma += std::abs(frame.u()[y * width / 2 + x] - 128) + std::abs(frame.v()[y * width / 2 + x] - 128);
    const double mean = sum / count;
    return {mean, std::sqrt(squares / count - mean * mean), chroma / chromaCount, edges / count};
}

struct ImagingCase {
    const char* name;
    ImagingValues values;
    double PictureFigures::*figure;
    int direction; // +1: the figure grows against the neutral picture, -1: it shrinks
};

class FrameImaging : public testing::TestWithParam<ImagingCase> {};

// A view with a landmark in it, so there is colour and contrast to change.
const PtzPosition LandmarkInView{0.1, 0.05, 0.2};

TEST_P(FrameImaging, EachValueChangesWhatItNames)
{
    const ImagingCase& c = GetParam();
    const auto scene = std::make_shared<const Scene>(0);
    FrameRenderer renderer(scene, "Camera 1", 352, 240);
    FrameState state;
    state.position = LandmarkInView;
    const double neutral = figures(renderer.render(state)).*c.figure;
    state.imaging = c.values;
    state.number = 1;
    const double changed = figures(renderer.render(state)).*c.figure;
    if (c.direction > 0)
        EXPECT_GT(changed, neutral * 1.15) << c.name;
    else
        EXPECT_LT(changed, neutral * 0.85) << c.name;
    // Back to neutral, the picture is the neutral one again.
    state.imaging = {};
    EXPECT_DOUBLE_EQ(figures(renderer.render(state)).*c.figure, neutral);
}

INSTANTIATE_TEST_SUITE_P(
    Values, FrameImaging,
    testing::Values(ImagingCase{"brighter", {80, 50, 50, 50}, &PictureFigures::meanLuma, +1},
                    ImagingCase{"darker", {20, 50, 50, 50}, &PictureFigures::meanLuma, -1},
                    ImagingCase{"more_contrast", {50, 80, 50, 50}, &PictureFigures::lumaSpread, +1},
                    ImagingCase{"less_contrast", {50, 20, 50, 50}, &PictureFigures::lumaSpread, -1},
                    ImagingCase{"more_colour", {50, 50, 90, 50}, &PictureFigures::chromaSpread, +1},
                    ImagingCase{"grey", {50, 50, 0, 50}, &PictureFigures::chromaSpread, -1},
                    ImagingCase{"sharper", {50, 50, 50, 100}, &PictureFigures::edges, +1},
                    ImagingCase{"softer", {50, 50, 50, 0}, &PictureFigures::edges, -1}),
    [](const testing::TestParamInfo<ImagingCase>& info) { return std::string(info.param.name); });

// The frame's pixels (all planes) that differ between two frames, outside
// the overlay bands and inside them.
struct Changes {
    int scene = 0;
    int overlay = 0;
};

Changes changes(const std::vector<std::uint8_t>& before, const I420Image& after)
{
    const int width = after.width(), height = after.height(), band = overlayLayout(width, height).bandHeight;
    Changes counted;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (before[static_cast<std::size_t>(y * width + x)] != after.y()[y * width + x])
                ++(y < band || y >= height - band ? counted.overlay : counted.scene);
    return counted;
}

TEST(FrameMotion, TheFigureCrossesWhileTheSceneMovesAndNothingElseChanges)
{
    const auto scene = std::make_shared<const Scene>(0);
    const int width = 640, height = 480;
    FrameRenderer renderer(scene, "Camera 1", width, height);
    FrameState state;
    state.clock = 1000;
    std::vector<std::uint8_t> last(renderer.render(state).y(), renderer.render(state).y() + width * height);
    const Yuv figure = toYuv(MovingFigure::Colour);
    const int figureWidth = static_cast<int>(height * MovingFigure::WidthShare);
    const int middle = MovingFigure::top(height) + static_cast<int>(height * MovingFigure::HeightShare * 0.6);

    const struct {
        const char* name;
        std::optional<double> motion;
        bool sceneChanges;
    } frames[] = {
        {"still", std::nullopt, false},         {"still again", std::nullopt, false},
        {"motion starts", 0.2, true},           {"motion goes on", 0.5, true},
        {"motion nearly over", 0.85, true},     {"still after the motion", std::nullopt, true},
        {"still for good", std::nullopt, false},
    };
    for (const auto& frame : frames) {
        ++state.number;
        state.clock += 1; // the clock's digits change too
        state.motion = frame.motion;
        const I420Image& drawn = renderer.render(state);
        const Changes changed = changes(last, drawn);
        EXPECT_GT(changed.overlay, 0) << frame.name;
        if (frame.sceneChanges)
            EXPECT_GT(changed.scene, 1000) << frame.name;
        else
            EXPECT_EQ(changed.scene, 0) << frame.name;
        if (frame.motion) {
            const int centre = MovingFigure::left(width, height, *frame.motion) + figureWidth / 2;
            ASSERT_GE(centre, 0) << frame.name;
            ASSERT_LT(centre, width) << frame.name;
            EXPECT_EQ(drawn.y()[middle * width + centre], figure.y) << frame.name;
            EXPECT_EQ(drawn.u()[middle / 2 * width / 2 + centre / 2], figure.u) << frame.name;
        }
        last.assign(drawn.y(), drawn.y() + width * height);
    }
}

} // namespace

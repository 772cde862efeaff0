#pragma once
#include "I420Image.h"
#include "ImagingValues.h"
#include "PictureAdjustment.h"
#include "PtzMotion.h"

#include <cstdint>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class Scene;

// Where the text over a frame goes: the camera's name at the top left, the
// clock at the bottom left, the frame counter ('#' and CounterDigits digits)
// at the bottom right, each on a black box. Nothing of the scene shows in
// the top or bottom `bandHeight` rows behind the boxes.
struct OverlayLayout {
    int scale;
    int bandHeight;
    int nameX, nameY;
    int clockX, clockY;
    int counterX, counterY; // of the '#'
};
inline constexpr int CounterDigits = 7;
inline constexpr std::uint64_t CounterWrap = 10'000'000; // 10 to the CounterDigits
OverlayLayout overlayLayout(int width, int height);

// The figure that crosses the scene while it moves: a box of this size
// (fractions of the frame's height) walking from beyond the left edge to
// beyond the right one at mid-height, in its own colour.
struct MovingFigure {
    static constexpr double WidthShare = 1.0 / 6;
    static constexpr double HeightShare = 1.0 / 3;
    static constexpr Rgb Colour{240, 140, 30};
    // The figure's left edge and top at `progress` (0 to 1) in a frame of this size.
    static int left(int frameWidth, int frameHeight, double progress);
    static int top(int frameHeight);
};

// What one frame shows.
struct FrameState {
    PtzPosition position;
    std::time_t clock = 0;
    std::uint64_t number = 0;
    ImagingValues imaging;
    std::optional<double> motion; // how far the moving figure has come; none while the scene is still
};

// Draws frames of one camera's view at one size: a crop of the panorama
// scaled to the frame (nearest pixel in whole steps: rows are copied where
// the view maps one to one, and repeated where it is magnified), the imaging
// values, the moving figure and the overlay. The view is kept while the head
// stands still; while it moves, it is drawn straight into the frame.
class FrameRenderer {
public:
    FrameRenderer(std::shared_ptr<const Scene> scene, std::string name, int width, int height);

    // Into the renderer's own frame, kept until the next call.
    const I420Image& render(const FrameState& state);
    // Into `frame` of the renderer's size (a buffer on its way out).
    void render(const FrameState& state, I420Image& frame);

private:
    void drawView(const PtzPosition& position, I420Image& into);
    void drawFigure(double progress, I420Image& frame) const;
    void drawOverlay(std::time_t clock, std::uint64_t frameNumber, I420Image& frame);

    const std::shared_ptr<const Scene> scene_;
    const std::string name_;
    const OverlayLayout layout_;
    I420Image view_;  // the scene as the head sees it, while it stands still
    I420Image frame_;
    // The scene column of each frame column and the scene row of each frame
    // row, per plane.
    std::vector<int> columns_, chromaColumns_, rows_, chromaRows_;
    std::optional<PtzPosition> viewed_; // the position view_ shows
    PictureAdjustment adjustment_;
    std::optional<std::time_t> clockShown_; // the clock's text changes once a second
    std::string clockText_;
};

#pragma once
#include "I420Image.h"
#include "PtzMotion.h"

#include <cstdint>
#include <ctime>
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

// Draws frames of one camera's view at one size: a crop of the panorama
// scaled to the frame (nearest pixel, so each frame costs little), and the
// overlay. While the head stands still only the overlay is drawn again: its
// boxes cover the same pixels every frame.
class FrameRenderer {
public:
    FrameRenderer(const Scene& scene, std::string name, int width, int height);

    const I420Image& render(const PtzPosition& position, std::time_t clock, std::uint64_t frameNumber);

private:
    void drawView(const PtzPosition& position);
    void drawOverlay(std::time_t clock, std::uint64_t frameNumber);

    const Scene& scene_;
    const std::string name_;
    const OverlayLayout layout_;
    I420Image frame_;
    std::vector<int> columns_; // scene column of each frame column, per plane
    std::vector<int> chromaColumns_;
    std::optional<PtzPosition> drawn_; // the view the frame holds
};

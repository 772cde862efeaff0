#pragma once
#include "I420Image.h"
#include "PtzMotion.h"

#include <memory>
#include <mutex>
#include <vector>

// A numbered, coloured square standing in the scene, so a picture shows
// where the camera looks.
struct Landmark {
    int number;
    double x; // centre, in scene pixels
    double y;
    int size;
    Rgb colour;
};

// The window of the scene the camera sees, in scene pixels.
struct ViewWindow {
    double x;
    double y;
    double width;
    double height;
};

// What a camera looks at: a panorama larger than its view, with a grid
// (lettered columns, numbered rows) and landmarks, drawn when made. Each
// camera has its own layout and colours.
class Scene {
public:
    static constexpr int Width = 2560;
    static constexpr int Height = 1440;
    // The view at zoom 0, and how much zoom 1 narrows it.
    static constexpr int WideViewWidth = 640;
    static constexpr int WideViewHeight = 480;
    static constexpr double MaximumMagnification = 4;

    explicit Scene(int camera);

    const I420Image& panorama() const { return panorama_; }
    const std::vector<Landmark>& landmarks() const { return landmarks_; }

    // Pan moves the view across the scene (right for positive), tilt up and
    // down (up for positive), zoom narrows it about its centre.
    static ViewWindow view(const PtzPosition& position);
    // Every colour a landmark may have; far enough apart to tell from a
    // decoded picture.
    static std::vector<Rgb> palette();

private:
    std::vector<Landmark> landmarks_;
    I420Image panorama_;
};

// A camera's scene, drawn when someone first needs it (a stream starts
// playing, a snapshot is taken) and shared by all who use it at once; gone
// again when the last of them lets go, so an idle camera holds no picture.
// Safe to use from any thread.
class SharedScene {
public:
    explicit SharedScene(int camera) : camera_(camera) {}
    std::shared_ptr<const Scene> get() const;

private:
    const int camera_;
    mutable std::mutex guard_;
    mutable std::weak_ptr<const Scene> drawn_;
};

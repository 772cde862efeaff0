#pragma once
#include "I420Image.h"
#include "PtzMotion.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

struct Picture;
class Scene;

// Reads the frame counter camsim draws at the bottom right, by matching
// each digit against its font; nullopt when a digit matches no glyph well.
// `luma(x, y)` gives the brightness of a pixel of a picture of that size.
std::optional<std::uint64_t> readCounter(int width, int height, const std::function<int(int, int)>& luma);
std::optional<std::uint64_t> readCounter(const Picture& picture);

// A landmark the scene puts in view, and what the picture shows there.
struct Sighting {
    int number;
    int x; // where in the picture its colour is sampled
    int y;
    Rgb expected;
    Rgb seen;
    bool matches; // the colour seen is nearer the landmark's than any other
    std::string describe() const;
};

// For every landmark of the scene that the view of `position` shows clear
// of the edges and the text, the colour of the landmark's lower half in the
// picture.
std::vector<Sighting> sightings(const Picture& picture, const Scene& scene, const PtzPosition& position);

// The PTZ position that centres the view on a landmark, at a zoom.
PtzPosition lookingAt(const Scene& scene, int landmark, double zoom);

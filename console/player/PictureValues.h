#pragma once
#include <cstdint>

// The picture values as the console last wrote them; 0 leaves the picture as
// it is, compression runs from 1 (coarsest) to 5 (finest).
struct PictureValues {
    std::int16_t contrast = 0;
    std::int16_t hue = 0;
    std::int16_t brightness = 0;
    std::int16_t saturation = 0;
    std::int16_t compression = 5;
};

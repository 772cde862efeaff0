#pragma once
#include <QPixmap>

#include <string_view>

// The pictures of the eight pan-tilt-zoom picture buttons, drawn here at their
// exact pixel sizes: imgUp, imgLeft, imgHome, imgRight, imgDown, imgCruise,
// imgStop, imgPatrol. Throws Failure for any other name.
QPixmap pictureFor(std::string_view controlName);

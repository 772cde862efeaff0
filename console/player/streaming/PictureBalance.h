#pragma once
#include "PictureValues.h"
#include "StreamSession.h"

// The picture values the console writes (0 the camera's own picture; up to
// 100 above, down to -5 below) on the balance's scale: v >= 0 gives
// neutral + v/100 x (maximum - neutral), v < 0 gives
// neutral + v/5 x (neutral - minimum).
Balance balanceOf(const PictureValues& picture);

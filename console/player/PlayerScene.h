#pragma once
#include "SimulatedPlayerState.h"

class QPainter;
class QRect;

// The generated camera picture: a landscape with a colour-bar board, seen
// through the simulated camera. Pan, tilt and zoom move the view; contrast,
// hue, brightness and saturation grade every colour; a lower compression
// level draws the picture in coarser blocks.
void paintScene(QPainter& painter, const QRect& area, const PictureValues& picture,
                const PtzView& view);

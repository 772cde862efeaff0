#pragma once
#include "SimulatedPlayerState.h"

#include <deque>
#include <string>

class QPainter;
class QRect;

// The simulated player's whole face: the camera's name, a row of state chips
// (playback, decoding, audio, talk, speed, motion), the generated picture or
// what stands in its place, the view and picture values, and the call trace.
void paintPlayerScreen(QPainter& painter, const QRect& area, const SimulatedPlayerState& state,
                       const std::deque<std::string>& trace);

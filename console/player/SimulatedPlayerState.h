#pragma once
#include "PictureValues.h"

#include <cmath>
#include <cstdint>
#include <string>

// The camera's own motion, as the last Cruise, Patrol or StopMotion set it.
enum class MotionMode { Manual, Stopped, Cruise, Patrol };

// Where the simulated camera looks: the sums of the Pan, Tilt and Zoom steps
// received since the camera was added or sent home.
struct PtzView {
    int pan = 0;  // right positive
    int tilt = 0; // up positive
    int zoom = 0; // in positive
    MotionMode mode = MotionMode::Manual;

    // Each zoom step enlarges the picture by 10 %.
    double zoomFactor() const { return std::pow(1.1, zoom); }
};

// Everything the console has asked of the simulated player.
struct SimulatedPlayerState {
    std::string camera; // what CurrentCamera answers; empty while none is added
    bool playing = false;
    bool decoding = true;
    bool audio = false;
    bool talk = false;
    std::int16_t speed = 0;
    PictureValues picture;
    PtzView view;
};

#pragma once
#include "PlayerBinding.h"

// The eight picture buttons and two zoom buttons: one player call per click,
// magnitude 3, the sign giving the direction; no state, no camera check.
class PanTiltZoom {
public:
    explicit PanTiltZoom(PlayerBinding& player) : player_(player) {}

    void imgUp_Click() { player_.tilt(3); }
    void imgDown_Click() { player_.tilt(-3); }
    void imgLeft_Click() { player_.pan(-3); }
    void imgRight_Click() { player_.pan(3); }
    void imgHome_Click() { player_.home(0); }
    void imgStop_Click() { player_.stopMotion(); }
    void imgCruise_Click() { player_.cruise(1); }
    void imgPatrol_Click() { player_.patrol(1); }
    void cmdZoomIn_Click() { player_.zoom(3); }
    void cmdZoomOut_Click() { player_.zoom(-3); }

private:
    PlayerBinding& player_;
};

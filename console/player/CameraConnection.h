#pragma once
#include "PlayerBinding.h"
#include "form/FormControls.h"
#include "form/FormState.h"

class PresetList;

// Adding the camera the form describes to the player, the play/pause toggle,
// and the player's one handled event.
class CameraConnection {
public:
    CameraConnection(PlayerBinding& player, FormState& state, const FormControls& controls, PresetList& presets)
        : player_(player), state_(state), controls_(controls), presets_(presets)
    {
    }

    void cmdAddCam_Click();
    void cmdPlay_Click();
    void PlayerMessage(const std::string& code, const std::string& text);

private:
    AddCameraArgs readCameraFields(int connectTypeIndex);
    void recordDeviceContext();

    PlayerBinding& player_;
    FormState& state_;
    const FormControls& controls_;
    PresetList& presets_;
};

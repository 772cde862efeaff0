#pragma once
#include "DeviceCommand.h"
#include "FormControls.h"
#include "PlayerBinding.h"

#include <cstdint>
#include <string>

class PresetList;

// Adding the camera the form describes to the player, the play/pause toggle,
// and the player's one handled event. Owns the record of the device added.
class CameraConnection {
public:
    CameraConnection(PlayerBinding& player, const ServerPanel& server, const CameraPanel& camera,
                     const PlayerPanel& playback, QCheckBox* chkTalk, PresetList& presets)
        : player_(player), server_(server), camera_(camera), playback_(playback), chkTalk_(chkTalk), presets_(presets)
    {
    }

    void cmdAddCam_Click();
    void cmdPlay_Click();
    void PlayerMessage(const std::string& code, const std::string& text);

    // The device of the last add that got as far as recording it.
    const DeviceContext& device() const { return device_; }
    // What the player receives by reference as AddCamera's argument 13.
    const std::int16_t& addCameraOut() const { return addCameraOut_; }

private:
    AddCameraArgs readCameraFields(int connectTypeIndex);
    void recordDeviceContext();

    PlayerBinding& player_;
    const ServerPanel& server_;
    const CameraPanel& camera_;
    const PlayerPanel& playback_;
    QCheckBox* chkTalk_;
    PresetList& presets_;
    DeviceContext device_;
    std::int16_t addCameraOut_ = 0;
};

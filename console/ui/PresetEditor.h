#pragma once
#include "FormControls.h"

#include <string>

class DeviceCommandEnvelope;
class PresetCommands;

// Choosing a preset (the camera goes there when it has a name), saving a name
// in the product database and on the device, and removing it from the device.
// Owns the name of the preset chosen last.
class PresetEditor {
public:
    PresetEditor(DeviceCommandEnvelope& envelope, PresetCommands& commands, const PresetPanel& presets)
        : envelope_(envelope), commands_(commands), presets_(presets)
    {
    }

    void cmbPresetNo_Click();
    void cmdSave_Click();
    void cmdRemove_Click();

    const std::string& selectedPresetName() const { return selectedPresetName_; }

private:
    // Save and Remove act only on a current camera, a typed name and a chosen entry.
    bool canEdit();

    DeviceCommandEnvelope& envelope_;
    PresetCommands& commands_;
    const PresetPanel& presets_;
    std::string selectedPresetName_;
};

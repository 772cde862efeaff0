#pragma once
#include "form/FormControls.h"
#include "form/FormState.h"

class DeviceCommandEnvelope;
class JobMessenger;
class PresetCommands;

// Choosing a preset (the camera goes there when it has a name), saving a name
// in the product database and on the device, and removing it from the device.
class PresetEditor {
public:
    PresetEditor(DeviceCommandEnvelope& envelope, JobMessenger& messenger, PresetCommands& commands,
                 FormState& state, const FormControls& controls)
        : envelope_(envelope), messenger_(messenger), commands_(commands), state_(state), controls_(controls)
    {
    }

    void cmbPresetNo_Click();
    void cmdSave_Click();
    void cmdRemove_Click();

private:
    // Save and Remove act only on a current camera, a typed name and a chosen entry.
    bool canEdit();
    void removeSelectedFromDevice();

    DeviceCommandEnvelope& envelope_;
    JobMessenger& messenger_;
    PresetCommands& commands_;
    FormState& state_;
    const FormControls& controls_;
};

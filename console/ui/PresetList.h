#pragma once
#include "FormControls.h"

#include <string>

class JobMessenger;

// The preset list of the current camera: 8 or 20 numbered positions, named
// from the names saved for the node in the product database.
class PresetList {
public:
    PresetList(JobMessenger& messenger, const PresetPanel& presets, const QLineEdit* txtDeviceKey)
        : messenger_(messenger), presets_(presets), txtDeviceKey_(txtDeviceKey)
    {
    }

    // True when the saved names were read into the list; false when the reply
    // reported an error or a warning (the list keeps its plain numbers).
    bool GetPreset(const std::string& strNodeKey);
    // No camera, no presets: the list empties, and its name box with it.
    void clear();

private:
    int listSize() const;
    void writeSavedNames();

    JobMessenger& messenger_;
    const PresetPanel& presets_;
    const QLineEdit* txtDeviceKey_;
};

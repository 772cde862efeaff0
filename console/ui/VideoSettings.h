#pragma once
#include "FormControls.h"
#include "VideoCommands.h"

#include <array>
#include <string>

class DeviceCommandEnvelope;
class Dialogs;
class JobMessenger;
class PlayerBinding;

// The picture bars, the compression bar and the rotation list: any change
// sends the whole set to the device (VideoCommands) and, once both commands
// are accepted, shows the values beside the bars. Also the quality query.
// Owns the names of the five compression levels.
class VideoSettings {
public:
    VideoSettings(DeviceCommandEnvelope& envelope, JobMessenger& messenger, PlayerBinding& player,
                  const PicturePanel& picture, const QLineEdit* txtDeviceKey, Dialogs& dialogs)
        : commands_(envelope, messenger, player, dialogs), picture_(picture), txtDeviceKey_(txtDeviceKey)
    {
    }

    // Names the five compression levels, as the window loads.
    void loadQualityNames();

    void HScroll1_Change(int Index);
    void HScroll2_Change() { ApplyVideoSettings(); }
    void cmbRotation_Click() { ApplyVideoSettings(); }
    void ApplyVideoSettings();
    void RefreshValueLabels();
    void cmdQueryQuality_Click();

    // The selected rotation entry, or -1 once the tester has typed other text.
    int rotationIndex() const;
    // Compression level names at positions 1 to 5; position 0 is unused.
    const std::array<std::string, 6>& qualityNames() const { return qualityNames_; }

private:
    // The values the bars and the list show now.
    VideoValues shown() const;

    VideoCommands commands_;
    const PicturePanel& picture_;
    const QLineEdit* txtDeviceKey_;
    std::array<std::string, 6> qualityNames_;
};

#pragma once
#include "form/FormControls.h"
#include "form/FormState.h"

class DeviceCommandEnvelope;
class Dialogs;
class JobMessenger;
class PlayerBinding;

// The picture bars, the compression bar and the rotation list: any change
// sends the whole set to the device ("SetVideo", then "SetQuality") and, once
// both are accepted, shows the values beside the bars and applies them to the
// local player. Also the quality query.
class VideoSettings {
public:
    VideoSettings(DeviceCommandEnvelope& envelope, PlayerBinding& player, FormState& state,
                  const FormControls& controls, Dialogs& dialogs)
        : envelope_(envelope), player_(player), state_(state), controls_(controls), dialogs_(dialogs)
    {
    }

    void HScroll1_Change(int Index);
    void HScroll2_Change() { ApplyVideoSettings(); }
    void cmbRotation_Click() { ApplyVideoSettings(); }
    void ApplyVideoSettings();
    void RefreshValueLabels();
    void cmdQueryQuality_Click();

    // The selected rotation entry, or -1 once the tester has typed other text.
    int rotationIndex() const;

private:
    void showQueriedQuality();

    DeviceCommandEnvelope& envelope_;
    PlayerBinding& player_;
    FormState& state_;
    const FormControls& controls_;
    Dialogs& dialogs_;
};

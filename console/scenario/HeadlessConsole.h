#pragma once
#include "ConsoleSettings.h"
#include "DeviceCommand.h"
#include "DeviceCommandEnvelope.h"
#include "Dialogs.h"
#include "DigitalOutputCommands.h"
#include "JobMessenger.h"
#include "PlayerBinding.h"
#include "PlayerOnDemand.h"
#include "PresetCommands.h"
#include "Trace.h"
#include "TracingPlayer.h"
#include "VideoCommands.h"

#include <map>
#include <optional>
#include <string>
#include <utility>

// The boxes the window would show, kept instead of shown.
class KeptDialogs : public Dialogs {
public:
    void showMessage(BoxIcon, const std::string&, const std::string& text) override
    {
        ++shown_;
        lastText_ = text;
    }
    int shown() const { return shown_; }
    const std::string& lastText() const { return lastText_; }

private:
    int shown_ = 0;
    std::string lastText_;
};

// The console's own job messaging, device commands and player, as the window
// wires them, without the window: the server and the device are set by the
// steps instead of typed into fields.
class HeadlessConsole {
public:
    HeadlessConsole(const ConsoleSettings& settings, const std::string& programFolder);

    Trace trace;
    KeptDialogs dialogs;
    PlayerOnDemand player;
    TracingPlayer tracedPlayer;
    PlayerBinding binding;
    std::pair<std::string, std::string> server; // host and port, as typed
    JobMessenger messenger;
    DeviceContext device;
    DeviceCommandEnvelope envelope;
    DigitalOutputCommands digitalOutput;
    PresetCommands presets;
    VideoCommands video;
    std::int16_t addCameraOut = 0;
    std::string deviceKey;                  // the camera's, as the form's device key field holds it
    VideoValues videoShown;                 // where the form's bars and rotation list stand
    // The preset list as the job server last sent it (empty after a
    // refusal), its names read at the first save that needs them.
    std::string presetList;
    std::optional<std::map<int, std::string>> savedPresets; // by position
};

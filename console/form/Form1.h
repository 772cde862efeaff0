#pragma once
#include "ConsoleSettings.h"
#include "FormControls.h"
#include "FormState.h"
#include "HandlerDispatcher.h"
#include "ReadableDialogs.h"
#include "catalogue/DeviceCatalogue.h"
#include "catalogue/LocaleRefresh.h"
#include "commands/DeviceCommandEnvelope.h"
#include "commands/DigitalOutputCommands.h"
#include "commands/VideoSettings.h"
#include "messaging/JobMessenger.h"
#include "player/CameraConnection.h"
#include "player/LiveViewSwitches.h"
#include "player/PanTiltZoom.h"
#include "player/PlayerBinding.h"
#include "presets/PresetCommands.h"
#include "presets/PresetEditor.h"
#include "presets/PresetList.h"

#include <QWidget>

#include <functional>
#include <string>

class Dialogs;
class PlayerControl;

// The console window "Zeph": its controls, its state, and every handler wired
// to its control in one place.
class Form1 : public QWidget {
    Q_OBJECT
public:
    // `playerWidget` is the player's own widget when it has one; it is placed
    // in the window and destroyed with it.
    Form1(PlayerControl& player, QWidget* playerWidget, Dialogs& dialogs, ConsoleSettings settings,
          std::string programFolder, QWidget* parent = nullptr);

    void Form_Load();
    void Form_Unload();

    // The window's public operations.
    std::string GetConnectionString(const std::string& strClientID) { return catalogue_.GetConnectionString(strClientID); }
    std::string SubmitRequest(const std::string& strProgID, const std::string& strCommand, const std::string& strInXML)
    {
        return messenger_.SubmitRequest(strProgID, strCommand, strInXML);
    }
    std::string SubmitParameter(const std::string& strParameter) { return messenger_.SubmitParameter(strParameter); }
    bool ShowMessage(const std::string& strMsg, bool bShowInformation, const std::string& strMsgPara,
                     const std::string& strMsgPara1)
    {
        return messenger_.ShowMessage(strMsg, bShowInformation, strMsgPara, strMsgPara1);
    }
    bool GetPreset(const std::string& strNodeKey) { return presetList_.GetPreset(strNodeKey); }

    const FormControls& controls() const { return controls_; }
    FormState& state() { return state_; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void wireHandlers(PlayerControl& player);
    // Connects a control's signal to a handler run through the dispatcher.
    template <typename Sender, typename Signal>
    void handle(Sender* sender, Signal signal, std::function<void()> handler);

    ConsoleSettings settings_;
    std::string programFolder_;
    // Every box the window shows passes here first.
    ReadableDialogs dialogs_;
    HandlerDispatcher dispatcher_;
    PlayerBinding player_;
    FormState state_;
    FormControls controls_;
    JobMessenger messenger_;
    DeviceCommandEnvelope envelope_;
    PresetList presetList_;
    PresetCommands presetCommands_;
    PresetEditor presetEditor_;
    CameraConnection camera_;
    LiveViewSwitches switches_;
    PanTiltZoom panTiltZoom_;
    DigitalOutputCommands digitalOutput_;
    VideoSettings videoSettings_;
    DeviceCatalogue catalogue_;
    LocaleRefresh localeRefresh_;
};

#pragma once
#include "CameraConnection.h"
#include "ConsoleSettings.h"
#include "DeviceCatalogue.h"
#include "DeviceCommandEnvelope.h"
#include "DigitalOutputCommands.h"
#include "EvidenceKeeper.h"
#include "FormControls.h"
#include "HandlerDispatcher.h"
#include "JobMessenger.h"
#include "LiveViewSwitches.h"
#include "LocaleRefresh.h"
#include "PanTiltZoom.h"
#include "PlayerBinding.h"
#include "PlayerMirror.h"
#include "PlayerSite.h"
#include "PresetCommands.h"
#include "PresetEditor.h"
#include "PresetList.h"
#include "ReadableDialogs.h"
#include "ScenarioRecorder.h"
#include "VideoSettings.h"

#include <QKeySequence>
#include <QWidget>

#include <functional>
#include <string>

class Dialogs;
class FindCamerasDialog;
class PlayerControl;
class Trace;
class TraceWindow;

// The console window "Zeph": creates its controls and its handler classes,
// and wires every handler to its control in one place.
class Form1 : public QWidget {
    Q_OBJECT
public:
    // `playerWidget` is the player's own widget when it has one; it is placed
    // in the window and destroyed with it.
    // Requests and replies go to `trace`, which F12 shows in a window of its own.
    Form1(PlayerControl& player, QWidget* playerWidget, Dialogs& dialogs, ConsoleSettings settings,
          std::string programFolder, Trace& trace, QWidget* parent = nullptr);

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
    // The subsystems, for what they own.
    JobMessenger& messenger() { return messenger_; }
    const CameraConnection& camera() const { return camera_; }
    const PresetCommands& presetCommands() const { return presetCommands_; }
    const PresetEditor& presetEditor() const { return presetEditor_; }
    const VideoSettings& videoSettings() const { return videoSettings_; }
    const DeviceCatalogue& catalogue() const { return catalogue_; }
    // The trace window, made at the first F12.
    TraceWindow& traceWindow();
    // The "Find cameras" dialog, made at the first F5.
    FindCamerasDialog& findCameras();
    EvidenceKeeper& evidence() { return evidence_; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void wireHandlers(PlayerControl& player);
    // An entry of the player's context menu, with its key anywhere in the window.
    void playerAction(const QString& text, QKeySequence key, std::function<void()> handler);
    // Connects a control's signal to a handler run through the dispatcher.
    template <typename Sender, typename Signal>
    void handle(Sender* sender, Signal signal, std::function<void()> handler);
    // Runs a handler through the dispatcher, then shows the player's switches.
    void run(const std::function<void()>& handler);
    // A handler whose action, once done, is recorded as a scenario step
    // (RecordScenarioTo); one that another recorded action sets off (the
    // first device chosen by a load) is that action's part, not a step.
    std::function<void()> recorded(std::function<void()> handler, std::function<void()> record);
    // The camera fields as the add-camera step's values: those the device
    // chosen in the catalogue did not fill, so a replay takes the rest from
    // the catalogue as the tester did.
    ScenarioRecorder::Values cameraFields() const;

    ConsoleSettings settings_;
    std::string programFolder_;
    Trace& trace_;
    TraceWindow* traceWindow_ = nullptr;
    FindCamerasDialog* findCameras_ = nullptr;
    // Notes the boxes the window shows, for the recorded steps.
    ScenarioRecorder recorder_;
    int recordedUnderWay_ = 0;
    // Every box the window shows passes here first.
    ReadableDialogs dialogs_;
    HandlerDispatcher dispatcher_;
    PlayerBinding player_;
    FormControls controls_;
    PlayerSite site_;
    JobMessenger messenger_;
    PresetList presetList_;
    CameraConnection camera_;
    DeviceCommandEnvelope envelope_;
    PresetCommands presetCommands_;
    PresetEditor presetEditor_;
    LiveViewSwitches switches_;
    PlayerMirror mirror_;
    PanTiltZoom panTiltZoom_;
    DigitalOutputCommands digitalOutput_;
    VideoSettings videoSettings_;
    DeviceCatalogue catalogue_;
    LocaleRefresh localeRefresh_;
    EvidenceKeeper evidence_;
};

/*
 * Builds the console window and connects its controls to the handler objects that do the work. The
 * constructor lays out the controls, hands them to the handlers and then wires the signals, which
 * mostly go through `run`: it dispatches the call and refreshes the mirrored controls afterwards.
 * Actions that belong in a scenario also pass through `recorded`, which writes their step once the
 * handler has returned. `Form_Load` is a separate call after construction, and because the signals
 * are connected by then, some of the starting values it sets run handlers. Closing the window goes
 * through `Form_Unload`.
 */
#include "Form1.h"

#include "AccessFileSearch.h"
#include "AsciiCase.h"
#include "ConnectionString.h"
#include "EverySelection.h"
#include "EvidenceSource.h"
#include "FindCamerasDialog.h"
#include "FormLayout.h"
#include "StreamingPlayer.h"
#include "TraceWindow.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QShortcut>
#include <QToolButton>

#include <tuple>

namespace {
// The layout counts 15 twips to a pixel, and the window uses the same scale: 11160 / 15 = 744 and
// 9345 / 15 = 623.
constexpr int ClientWidth = 744;  // 11160 twips
constexpr int ClientHeight = 623; // 9345 twips
} // namespace

// Members are initialised in the order the header declares them, so a handler object must be
// declared after whatever it is given: `recorder_` before `dialogs_`, `controls_` before the
// handlers that use its panels. `settings` and `programFolder` are moved from at the start, so the
// later initialisers read the members `settings_` and `programFolder_`, not the parameters.
Form1::Form1(PlayerControl& player, QWidget* playerWidget, Dialogs& dialogs, ConsoleSettings settings,
             std::string programFolder, Trace& trace, QWidget* parent)
    : QWidget(parent),
      settings_(std::move(settings)),
      programFolder_(std::move(programFolder)),
      trace_(trace),
      recorder_(settings_.RecordScenarioTo, dialogs, trace,
                [streaming = qobject_cast<StreamingPlayer*>(playerWidget)] {
                    // The cast gives null when there is no player widget or it is of another type;
                    // the status line is then an empty string.
                    return streaming ? streaming->statusLine().toStdString() : std::string();
                }),
      dialogs_(recorder_),
      dispatcher_(dialogs_),
      player_(player),
      controls_(FormLayout::build(this, playerWidget, settings_.DefaultDevicePassword)),
      site_(controls_.player.Framewell1),
      messenger_(player_, dialogs_, controls_.server.txtServerIP, controls_.server.txtServerPort,
                 settings_.JobTimeoutSeconds, &trace_),
      presetList_(messenger_, controls_.presets, controls_.camera.txtDeviceKey),
      camera_(player_, controls_.server, controls_.camera, controls_.player, controls_.motion.chkTalk, presetList_),
      envelope_(messenger_, player_, camera_.device()),
      presetCommands_(envelope_, messenger_, controls_.presets.txtPresetName),
      presetEditor_(envelope_, presetCommands_, controls_.presets),
      switches_(player_, site_, controls_.camera.cboNTSC, controls_.player.chkDecode, controls_.motion.chkTalk,
                controls_.motion.cmbSpeed),
      mirror_(player_, controls_.player, controls_.motion.chkTalk),
      panTiltZoom_(player_),
      digitalOutput_(envelope_, controls_.player.lblDOState),
      videoSettings_(envelope_, messenger_, player_, controls_.picture, controls_.camera.txtDeviceKey, dialogs_),
      catalogue_(controls_.catalogue, controls_.camera, settings_, programFolder_),
      localeRefresh_(player_),
      evidence_(dynamic_cast<EvidenceSource*>(playerWidget), settings_, trace_, dialogs_)
{
    setObjectName("Form1");
    setWindowTitle("Zeph");
    // The controls sit at fixed pixel positions that do not follow a resize, so the window keeps
    // one size.
    setFixedSize(ClientWidth, ClientHeight);
    // Wiring comes last, when the handler objects exist. Values the layout gave the controls while
    // building them have therefore reached no handler.
    wireHandlers(player);
}

// The lambda takes no parameters, so whatever the signal carries (an index, a check state) is
// dropped and handlers read the control instead. Passing `this` as the context ends the connection
// when the window is destroyed.
template <typename Sender, typename Signal>
void Form1::handle(Sender* sender, Signal signal, std::function<void()> handler)
{
    connect(sender, signal, this, [this, handler = std::move(handler)] { run(handler); });
}

// Both clicks and player messages come through here. The refresh relies on the dispatcher
// returning normally: an exception that left `dispatcher_.run` would skip it.
void Form1::run(const std::function<void()>& handler)
{
    dispatcher_.run(handler);
    // Whatever the handler did or where it failed, the controls show the
    // player as it is.
    mirror_.follow();
}

// The counter tells an outer action from one it sets off. A click on Load Device raises it from 0
// to 1; if the load then changes the chosen device, that handler's own wrapper sees 1, runs the
// handler and records nothing. When the outer action ends, the counter is back at 0.
std::function<void()> Form1::recorded(std::function<void()> handler, std::function<void()> record)
{
    return [this, handler = std::move(handler), record = std::move(record)] {
        if (recordedUnderWay_ > 0)
            return handler();
        // The destructor lowers the counter on every way out, an exception from the handler
        // included. If it stayed above 0, later actions would run but no longer be recorded.
        struct UnderWay {
            int& count;
            explicit UnderWay(int& c) : count(++c) {}
            ~UnderWay() { --count; }
        } underWay(recordedUnderWay_);
        recorder_.begin();
        // The step is written after the handler, so the record callback reads the controls as the
        // action left them. A handler that throws past this point leaves no step.
        handler();
        record();
    };
}

ScenarioRecorder::Values Form1::cameraFields() const
{
    const CameraPanel& c = controls_.camera;
    // Each row gives the value's name in the step, the box it is read from and the catalogue
    // column it is compared with. The rows' order is the order of the values in the step.
    const std::tuple<const char*, const QLineEdit*, const char*> fields[] = {
        {"ip", c.txtIP, "NetworkIP"},
        {"port", c.txtPort, "NetworkPort"},
        {"account", c.txtAccount, "DeviceAccount"},
        {"password", c.txtPwd, "DevicePassword"},
        {"node-key", c.txtNodeKey, "NodeKey"},
        {"device-key", c.txtDeviceKey, "ParentDeviceKey"},
        {"channel", c.txtDeviceID, "DeviceNode"},
        {"device-lib", c.txtDeviceLib, "DeviceLib"}};
    ScenarioRecorder::Values values;
    for (const auto& [step, field, column] : fields) {
        const std::string text = field->text().toStdString();
        // With 80 as the chosen device's NetworkPort, a box still reading 80 is left out, while
        // 8080 typed over it is recorded as the port.
        if (catalogue_.chosenValue(column) != text)
            values.emplace_back(step, text);
    }
    return values;
}

// Meant to run once, from the constructor: a second call would connect the signals again and run
// each of those handlers twice per click.
void Form1::wireHandlers(PlayerControl& player)
{
    // `c` refers to the member `controls_`, not to a local copy, so the lambdas that capture it by
    // reference can still use it after this method has returned.
    const FormControls& c = controls_;
    const auto text = [](const QLineEdit* box) { return box->text().toStdString(); };

    // Player binding
    handle(c.camera.cmdAddCam, &QPushButton::clicked,
           recorded([this] { camera_.cmdAddCam_Click(); },
                    [this] { recorder_.step("add-camera", {}, cameraFields(), true); }));
    handle(c.player.cmdPlay, &QPushButton::clicked,
           recorded([this] { camera_.cmdPlay_Click(); },
                    [this, &c] {
                        // The tag is read after the click has been handled: "1" names the step
                        // "play", anything else, such as the "0" the layout starts with, names it
                        // "pause".
                        recorder_.step(c.player.cmdPlay->property("tag").toString() == "1" ? "play" : "pause", {},
                                       {}, true);
                    }));
    // Messages from the player take the same path as clicks, so the mirrored controls are
    // refreshed after them too. The inner lambda borrows `code` and `text` by reference, so the
    // dispatcher has to finish the call before it returns.
    player.setMessageSink([this](const std::string& code, const std::string& text) {
        run([&] { camera_.PlayerMessage(code, text); });
    });
    // The alarm lines of a camera's motion name its device's location.
    player.setAlarmLocation([this](const std::string& nodeKey) { return catalogue_.alarmLocation(nodeKey); });
    // This signal also fires for changes made in code. The list starts with no entry chosen, so
    // the `setCurrentIndex(0)` in `Form_Load` already runs this handler once.
    handle(c.camera.cboNTSC, &QComboBox::currentIndexChanged, [this] { switches_.cboNTSC_Click(); });
    handle(c.player.chkDecode, &QCheckBox::stateChanged, [this] { switches_.chkDecode_Click(); });
    handle(c.motion.chkTalk, &QCheckBox::stateChanged, [this] { switches_.chkTalk_Click(); });
    // Only the tester's choice of a speed reaches the player.
    handle(c.motion.cmbSpeed, &QComboBox::activated, [this] { switches_.cmbSpeed_Change(); });
    // Each move with the scenario step it is recorded as.
    const std::tuple<QToolButton*, void (PanTiltZoom::*)(), const char*> pictures[] = {
        {c.motion.imgUp, &PanTiltZoom::imgUp_Click, "tilt-up"},
        {c.motion.imgDown, &PanTiltZoom::imgDown_Click, "tilt-down"},
        {c.motion.imgLeft, &PanTiltZoom::imgLeft_Click, "pan-left"},
        {c.motion.imgRight, &PanTiltZoom::imgRight_Click, "pan-right"},
        {c.motion.imgHome, &PanTiltZoom::imgHome_Click, "home"},
        {c.motion.imgStop, &PanTiltZoom::imgStop_Click, "stop"},
        {c.motion.imgCruise, &PanTiltZoom::imgCruise_Click, "cruise"},
        {c.motion.imgPatrol, &PanTiltZoom::imgPatrol_Click, "patrol"}};
    // `click` and `step` are copied into the lambdas because the table they come from is local and
    // gone by the time a button is pressed.
    for (const auto& [button, click, step] : pictures)
        handle(button, &QToolButton::clicked,
               recorded([this, click = click] { (panTiltZoom_.*click)(); },
                        [this, step = step] { recorder_.step(step, {}, {}, true); }));
    handle(c.motion.cmdZoomIn, &QPushButton::clicked,
           recorded([this] { panTiltZoom_.cmdZoomIn_Click(); }, [this] { recorder_.step("zoom-in", {}, {}, true); }));
    handle(c.motion.cmdZoomOut, &QPushButton::clicked,
           recorded([this] { panTiltZoom_.cmdZoomOut_Click(); }, [this] { recorder_.step("zoom-out", {}, {}, true); }));

    // Device commands
    handle(c.player.cmdDOON, &QPushButton::clicked,
           recorded([this] { digitalOutput_.cmdDOON_Click(); }, [this] { recorder_.step("do-on", {}, {}, false); }));
    handle(c.player.cmdDOOFF, &QPushButton::clicked,
           recorded([this] { digitalOutput_.cmdDOOFF_Click(); }, [this] { recorder_.step("do-off", {}, {}, false); }));
    // The index is the bar's place in the layout's table: 0 contrast, 1 hue, 2 bright, 3
    // saturation. Each lambda keeps its own copy, as the loop variable does not outlive the loop.
    for (int index = 0; index < 4; ++index)
        handle(c.picture.HScroll1[index], &QScrollBar::valueChanged,
               [this, index] { videoSettings_.HScroll1_Change(index); });
    handle(c.picture.HScroll2, &QScrollBar::valueChanged, [this] { videoSettings_.HScroll2_Change(); });
    // Connected without `handle`, so the callback calls `run` itself to get the dispatcher and the
    // refresh.
    onEverySelection(c.picture.cmbRotation, this,
                     [this] { run([this] { videoSettings_.cmbRotation_Click(); }); });
    handle(c.picture.cmdQueryQuality, &QPushButton::clicked, [this] { videoSettings_.cmdQueryQuality_Click(); });

    // Presets
    handle(c.presets.cmbPresetNo, &QComboBox::currentIndexChanged, [this] { presetEditor_.cmbPresetNo_Click(); });
    handle(c.presets.cmdSave, &QPushButton::clicked,
           recorded([this] { presetEditor_.cmdSave_Click(); },
                    [this, text, &c] {
                        // Preset numbers count from 1 and list indexes from 0: the first entry is
                        // recorded as "1". With no entry chosen the index is -1 and the number
                        // "0".
                        recorder_.step("preset-save", {},
                                       {{"no", std::to_string(c.presets.cmbPresetNo->currentIndex() + 1)},
                                        {"name", text(c.presets.txtPresetName)}},
                                       false);
                    }));
    handle(c.presets.cmdRemove, &QPushButton::clicked, [this] { presetEditor_.cmdRemove_Click(); });

    // The trace, in a window of its own: the console's layout stays as it is.
    auto* traceKey = new QShortcut(QKeySequence(Qt::Key_F12), this);
    // Connected directly, so neither the dispatcher nor the refresh takes part in showing or
    // hiding the trace.
    connect(traceKey, &QShortcut::activated, this, [this] { traceWindow().toggle(); });

    // Finding cameras and keeping evidence: the player's context menu and its keys.
    playerAction("Find cameras…", Qt::Key_F5, [this] { findCameras().search(); });
    playerAction("Save snapshot", Qt::Key_F8, [this] { evidence_.saveSnapshot(); });
    playerAction("Start or stop clip", Qt::Key_F9, [this] { evidence_.toggleClip(); });

    // Catalogue
    // A load chooses the first device: recorded as its pick, so a replay
    // takes the same device.
    const auto recordPick = [this, &c] {
        // An index of -1 means that no device is chosen, as in an empty list; there is then no
        // pick to record.
        if (c.catalogue.cboDevice->currentIndex() >= 0)
            recorder_.step("pick-device", c.catalogue.cboDevice->currentText().toStdString(), {}, false);
    };
    handle(c.catalogue.cmdLoadDevice, &QPushButton::clicked,
           recorded([this] { catalogue_.cmdLoadDevice_Click(); },
                    [this, text, &c, recordPick] {
                        // Any kind other than SQL Server is recorded as "access".
                        const bool sqlServer = catalogue_.GetDBType() == SqlServerKind;
                        recorder_.step("load-catalogue", {},
                                       {{"kind", sqlServer ? "sql-server" : "access"},
                                        {"name", text(c.catalogue.txtDBName)}},
                                       false);
                        // The device change inside the load was nested and so not recorded. It is
                        // written here as a second step with its own `begin`, after the load step,
                        // so a replay loads the list before it picks from it.
                        recorder_.begin();
                        recordPick();
                    }));
    handle(c.catalogue.cboDevice, &QComboBox::currentIndexChanged,
           recorded([this] { catalogue_.cboDevice_Click(); }, recordPick));
    handle(c.player.cmfRefreshLocaleInfo, &QPushButton::clicked,
           [this] { localeRefresh_.cmfRefreshLocaleInfo_Click(); });
}

// The entries appear in the menu in the order of the calls. Menu and key both trigger the same
// action, so either way the handler goes through `run`.
void Form1::playerAction(const QString& text, QKeySequence key, std::function<void()> handler)
{
    QWidget* place = controls_.player.Framewell1;
    place->setContextMenuPolicy(Qt::ActionsContextMenu);
    auto* action = new QAction(text, place);
    action->setShortcut(key);
    action->setShortcutContext(Qt::WindowShortcut);
    place->addAction(action);
    handle(action, &QAction::triggered, std::move(handler));
}

// The window and its report button are made on the first call, and later calls return the same
// window, so the button is added only once.
TraceWindow& Form1::traceWindow()
{
    if (!traceWindow_) {
        traceWindow_ = new TraceWindow(trace_, this);
        auto* report = new QPushButton("Save bug report…", traceWindow_);
        report->setObjectName("cmdSaveBugReport");
        traceWindow_->addTool(report);
        // The message appears only if saving returned a file name; an exception from
        // `saveBugReport` skips it and goes to the dispatcher.
        handle(report, &QPushButton::clicked, [this] {
            const std::string file = evidence_.saveBugReport();
            dialogs_.showMessage(BoxIcon::Information, "Orvane", "Bug report saved to " + file);
        });
    }
    return *traceWindow_;
}

// The plan is read from the settings on the first call only, and the dialog keeps it for later
// searches. The dialog is a child of this window, which deletes it.
FindCamerasDialog& Form1::findCameras()
{
    if (!findCameras_) {
        DiscoveryPlan plan;
        // Any value other than "on", in whatever case, leaves the plan's interfaces as they were
        // constructed.
        if (ascii::sameIgnoringCase(settings_.FindCamerasMulticast, "on"))
            plan.multicastInterfaces = multicastInterfaces();
        // "cam-a, cam-b," gives two targets, "cam-a" and "cam-b": the empty piece after the last
        // comma is skipped and the blank before the second name trimmed.
        for (const QString& target : QString::fromStdString(settings_.FindCamerasAt).split(',', Qt::SkipEmptyParts))
            plan.unicast.push_back(target.trimmed().toStdString());
        findCameras_ = new FindCamerasDialog(std::move(plan), trace_, controls_.camera.txtIP, controls_.camera.txtPort,
                                             this);
    }
    return *findCameras_;
}

// The layout leaves its lists with no entry chosen; the first entries are picked here, with the
// handlers already connected.
void Form1::Form_Load()
{
    const FormControls& c = controls_;
    // Index 1 is "ConnectCamera" in the layout's list, so reordering that list would change the
    // starting type.
    c.server.ConnectType->setCurrentIndex(1);
    c.camera.cboDomeType->setCurrentIndex(0);
    c.camera.cboNTSC->setCurrentIndex(0);
    c.picture.cmbRotation->setCurrentIndex(0);
    // The entries run from -5 to 5, so index 5 is speed 0. The speed list is wired to `activated`,
    // which a change made in code does not raise.
    c.motion.cmbSpeed->setCurrentIndex(5);
    videoSettings_.loadQualityNames();
    c.catalogue.txtDBName->setText(QString::fromStdString(firstAccessFileName(programFolder_)));
    // The two option buttons exclude each other, so checking Access unchecks SQL Server, which the
    // layout had checked.
    if (ascii::sameIgnoringCase(settings_.StartDatabase, "Access"))
        c.catalogue.OptDB[1]->setChecked(true);
    // Zero or a negative number leaves the port the layout put in the box, 80.
    if (settings_.StartPort > 0)
        c.camera.txtPort->setText(QString::number(settings_.StartPort));
    // `Form_Load` is not itself run through `run`, so it does the refresh on its own.
    mirror_.follow();
}

// Called from `closeEvent`, and open to callers as well. Destroying the window without closing it
// sends no close event and so does not come through here.
void Form1::Form_Unload()
{
    recorder_.finish();
    catalogue_.release();
    messenger_.release();
}

// The close is accepted whatever the state of the window; the handlers are released first, while
// the controls still exist.
void Form1::closeEvent(QCloseEvent* event)
{
    Form_Unload();
    event->accept();
}

/*
 * Builds the console window and joins control signals to methods of the handler objects. A signal
 * passes through handle() to the dispatcher, which runs the handler; player messages take the same
 * way. Handler objects are constructed around the same state, controls and messenger. The
 * constructor wires the signals before Form_Load() sets the starting choices, so a choice that
 * changes a wired combo box already runs its handler.
 */
#include "Form1.h"

#include "AccessFileSearch.h"
#include "FormLayout.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QToolButton>

namespace {
// 15 twips make a pixel at 96 dpi: 11160 / 15 = 744 and 9345 / 15 = 623.
constexpr int ClientWidth = 744;  // 11160 twips
constexpr int ClientHeight = 623; // 9345 twips
} // namespace

// Members are initialised in the order the class declares them, not the order listed here. Keep
// settings_, player_, state_ and controls_ declared ahead of the objects that take them, or those
// would start from members not yet built.
Form1::Form1(PlayerControl& player, QWidget* playerWidget, Dialogs& dialogs, ConsoleSettings settings,
             std::string programFolder, QWidget* parent)
    : QWidget(parent),
      settings_(std::move(settings)),
      programFolder_(std::move(programFolder)),
      dialogs_(dialogs),
      dispatcher_(dialogs_),
      player_(player),
      controls_(FormLayout::build(this, playerWidget, settings_.DefaultDevicePassword)),
      messenger_(state_, player_, dialogs_, controls_.txtServerIP, controls_.txtServerPort),
      envelope_(state_, player_, messenger_),
      presetList_(state_, controls_, messenger_),
      presetCommands_(envelope_, messenger_, state_, controls_.txtPresetName),
      presetEditor_(envelope_, messenger_, presetCommands_, state_, controls_),
      camera_(player_, state_, controls_, presetList_),
      switches_(player_, controls_.cboNTSC, controls_.chkDecode, controls_.chkTalk, controls_.cmbSpeed),
      panTiltZoom_(player_),
      digitalOutput_(envelope_),
      videoSettings_(envelope_, player_, state_, controls_, dialogs_),
      catalogue_(state_, controls_, settings_, programFolder_),
      localeRefresh_(player_)
{
    setObjectName("Form1");
    setWindowTitle("Zeph");
    setFixedSize(ClientWidth, ClientHeight);
    // Must come before the first job: jobClientInstance() passes the value on only when it creates
    // the client.
    state_.jobTimeoutSeconds = settings_.JobTimeoutSeconds;
    wireHandlers(player);
}

template <typename Sender, typename Signal>
void Form1::handle(Sender* sender, Signal signal, std::function<void()> handler)
{
    // With the form as context object, Qt drops the connection when either the sender or the form
    // is destroyed.
    connect(sender, signal, this, [this, handler = std::move(handler)] { dispatcher_.run(handler); });
}

void Form1::wireHandlers(PlayerControl& player)
{
    const FormControls& c = controls_;

    // Player binding
    handle(c.cmdAddCam, &QPushButton::clicked, [this] { camera_.cmdAddCam_Click(); });
    handle(c.cmdPlay, &QPushButton::clicked, [this] { camera_.cmdPlay_Click(); });
    player.setMessageSink([this](const std::string& code, const std::string& text) {
        dispatcher_.run([&] { camera_.PlayerMessage(code, text); });
    });
    handle(c.cboNTSC, &QComboBox::currentIndexChanged, [this] { switches_.cboNTSC_Click(); });
    handle(c.chkDecode, &QCheckBox::stateChanged, [this] { switches_.chkDecode_Click(); });
    handle(c.chkTalk, &QCheckBox::stateChanged, [this] { switches_.chkTalk_Click(); });
    // Only the tester's choice of a speed reaches the player.
    handle(c.cmbSpeed, &QComboBox::activated, [this] { switches_.cmbSpeed_Change(); });
    // The eight picture buttons differ only in the method called, so a table of member pointers
    // wires them. Each handler keeps its own copy of click, as it runs long after the loop.
    const std::pair<QToolButton*, void (PanTiltZoom::*)()> pictures[] = {
        {c.imgUp, &PanTiltZoom::imgUp_Click},         {c.imgDown, &PanTiltZoom::imgDown_Click},
        {c.imgLeft, &PanTiltZoom::imgLeft_Click},     {c.imgRight, &PanTiltZoom::imgRight_Click},
        {c.imgHome, &PanTiltZoom::imgHome_Click},     {c.imgStop, &PanTiltZoom::imgStop_Click},
        {c.imgCruise, &PanTiltZoom::imgCruise_Click}, {c.imgPatrol, &PanTiltZoom::imgPatrol_Click}};
    for (const auto& [button, click] : pictures)
        handle(button, &QToolButton::clicked, [this, click = click] { (panTiltZoom_.*click)(); });
    handle(c.cmdZoomIn, &QPushButton::clicked, [this] { panTiltZoom_.cmdZoomIn_Click(); });
    handle(c.cmdZoomOut, &QPushButton::clicked, [this] { panTiltZoom_.cmdZoomOut_Click(); });

    // Device commands
    handle(c.cmdDOON, &QPushButton::clicked, [this] { digitalOutput_.cmdDOON_Click(); });
    handle(c.cmdDOOFF, &QPushButton::clicked, [this] { digitalOutput_.cmdDOOFF_Click(); });
    // index is captured by value: each scroll bar must report its own position, and the loop
    // variable is gone by then.
    for (int index = 0; index < 4; ++index)
        handle(c.HScroll1[index], &QScrollBar::valueChanged, [this, index] { videoSettings_.HScroll1_Change(index); });
    handle(c.HScroll2, &QScrollBar::valueChanged, [this] { videoSettings_.HScroll2_Change(); });
    handle(c.cmbRotation, &QComboBox::currentIndexChanged, [this] { videoSettings_.cmbRotation_Click(); });
    handle(c.cmdQueryQuality, &QPushButton::clicked, [this] { videoSettings_.cmdQueryQuality_Click(); });

    // Presets
    handle(c.cmbPresetNo, &QComboBox::currentIndexChanged, [this] { presetEditor_.cmbPresetNo_Click(); });
    handle(c.cmdSave, &QPushButton::clicked, [this] { presetEditor_.cmdSave_Click(); });
    handle(c.cmdRemove, &QPushButton::clicked, [this] { presetEditor_.cmdRemove_Click(); });

    // Catalogue
    handle(c.cmdLoadDevice, &QPushButton::clicked, [this] { catalogue_.cmdLoadDevice_Click(); });
    handle(c.cboDevice, &QComboBox::currentIndexChanged, [this] { catalogue_.cboDevice_Click(); });
    handle(c.cmfRefreshLocaleInfo, &QPushButton::clicked, [this] { localeRefresh_.cmfRefreshLocaleInfo_Click(); });
}

void Form1::Form_Load()
{
    const FormControls& c = controls_;
    // Connect types are the list's index plus 1, so index 1 selects 2, ConnectCamera.
    c.ConnectType->setCurrentIndex(1);
    c.cboDomeType->setCurrentIndex(0);
    c.cboNTSC->setCurrentIndex(0);
    c.cmbRotation->setCurrentIndex(0);
    // Setting the index in code does not emit activated, so this starting choice is shown without
    // being sent to the player.
    c.cmbSpeed->setCurrentIndex(5);
    state_.qualityNames = {"", "Very Low", "Low", "Medium", "High", "Very High"};
    c.txtDBName->setText(QString::fromStdString(firstAccessFileName(programFolder_)));
}

// May run more than once: resetting an empty pointer does nothing, and the accessors in FormState
// create a new object if one is asked for later.
void Form1::Form_Unload()
{
    state_.deviceList.reset();
    state_.commandDoc.reset();
    state_.jobClient.reset();
}

// Accepting the event hides the window; Qt destroys the form here only if WA_DeleteOnClose is set.
void Form1::closeEvent(QCloseEvent* event)
{
    Form_Unload();
    event->accept();
}

#pragma once
#include <array>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QScrollBar;
class QToolButton;
class QWidget;

// The window's controls by the name the console knows them by, grouped by the
// panel they sit in. The window creates them; each handler class receives the
// panel (or the few controls) it touches.

// Job server and connection type.
struct ServerPanel {
    QLineEdit* txtServerIP = nullptr;
    QLineEdit* txtServerPort = nullptr;
    QLineEdit* txtDispServerIP = nullptr;
    QLineEdit* txtDispServerPort = nullptr;
    QComboBox* ConnectType = nullptr;
};

// Database choice and the device list.
struct CataloguePanel {
    std::array<QRadioButton*, 2> OptDB{};
    QLineEdit* txtDBName = nullptr;
    QPushButton* cmdLoadDevice = nullptr;
    QComboBox* cboDevice = nullptr;
};

// The fields that describe a camera.
struct CameraPanel {
    QLineEdit* txtDeviceLib = nullptr;
    QLineEdit* txtDeviceKey = nullptr;
    QLineEdit* txtDeviceID = nullptr;
    QLineEdit* txtNodeKey = nullptr;
    QComboBox* cboDomeType = nullptr;
    QComboBox* cboNTSC = nullptr;
    QLineEdit* txtIP = nullptr;
    QLineEdit* txtPort = nullptr;
    QLineEdit* txtAccount = nullptr;
    QLineEdit* txtPwd = nullptr;
    QPushButton* cmdAddCam = nullptr;
};

// The player and the buttons beneath it.
struct PlayerPanel {
    QWidget* Framewell1 = nullptr;
    QPushButton* cmdPlay = nullptr; // its "tag" property holds the play state
    QPushButton* cmdDOON = nullptr;
    QPushButton* cmdDOOFF = nullptr;
    QLabel* lblDOState = nullptr; // the digital output as the last switch the job server took left it
    QPushButton* cmfRefreshLocaleInfo = nullptr;
    QCheckBox* chkAudio = nullptr;
    QCheckBox* chkDecode = nullptr;
};

// Talk, pan, tilt, zoom and speed.
struct MotionPanel {
    QCheckBox* chkTalk = nullptr;
    QToolButton* imgUp = nullptr;
    QToolButton* imgLeft = nullptr;
    QToolButton* imgHome = nullptr;
    QToolButton* imgRight = nullptr;
    QToolButton* imgDown = nullptr;
    QToolButton* imgCruise = nullptr;
    QToolButton* imgStop = nullptr;
    QToolButton* imgPatrol = nullptr;
    QPushButton* cmdZoomIn = nullptr;
    QPushButton* cmdZoomOut = nullptr;
    QComboBox* cmbSpeed = nullptr;
};

// The preset list and its editing.
struct PresetPanel {
    QComboBox* cmbPresetNo = nullptr;
    QLineEdit* txtPresetName = nullptr;
    QPushButton* cmdSave = nullptr;
    QPushButton* cmdRemove = nullptr;
};

// The picture bars, rotation and quality query.
struct PicturePanel {
    std::array<QScrollBar*, 4> HScroll1{};
    QScrollBar* HScroll2 = nullptr;
    QComboBox* cmbRotation = nullptr;
    QPushButton* cmdQueryQuality = nullptr;
    QLabel* lblContrastValue = nullptr;
    QLabel* lblHueValue = nullptr;
    QLabel* lblBrightValue = nullptr;
    QLabel* lblSaturationValue = nullptr;
    QLabel* lblQualityValue = nullptr;
};

struct FormControls {
    ServerPanel server;
    CataloguePanel catalogue;
    CameraPanel camera;
    PlayerPanel player;
    MotionPanel motion;
    PresetPanel presets;
    PicturePanel picture;
};

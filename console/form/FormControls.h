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

// Every control of the window, by the name the console knows it by. The
// window creates them; handler classes receive the ones they touch.
struct FormControls {
    // Job server and connection type
    QLineEdit* txtServerIP = nullptr;
    QLineEdit* txtServerPort = nullptr;
    QLineEdit* txtDispServerIP = nullptr;
    QLineEdit* txtDispServerPort = nullptr;
    QComboBox* ConnectType = nullptr;

    // Database and device list
    std::array<QRadioButton*, 2> OptDB{};
    QLineEdit* txtDBName = nullptr;
    QPushButton* cmdLoadDevice = nullptr;
    QComboBox* cboDevice = nullptr;

    // Camera fields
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

    // Player and playback
    QWidget* Framewell1 = nullptr;
    QPushButton* cmdPlay = nullptr; // its "tag" property holds the play state
    QPushButton* cmdDOON = nullptr;
    QPushButton* cmdDOOFF = nullptr;
    QPushButton* cmfRefreshLocaleInfo = nullptr;
    QCheckBox* chkAudio = nullptr;
    QCheckBox* chkDecode = nullptr;

    // Pan, tilt and zoom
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

    // Presets
    QComboBox* cmbPresetNo = nullptr;
    QLineEdit* txtPresetName = nullptr;
    QPushButton* cmdSave = nullptr;
    QPushButton* cmdRemove = nullptr;

    // Picture settings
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

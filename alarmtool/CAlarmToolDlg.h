#pragma once
#include "AlarmSender.h"

#include <QDialog>
#include <string>

class QLabel;
class QLineEdit;
class QPushButton;

// "Motion Detection Testing": a device location and the buttons "Test" and
// "Exit". Enter and "Exit" take the location and close; Esc and the close box
// close; "Test" sends the alarm line for the location.
class CAlarmToolDlg : public QDialog {
    Q_OBJECT
public:
    explicit CAlarmToolDlg(MessageBoxes& boxes, std::uint16_t listenerPort = kListenerPort, QWidget* parent = nullptr);

    const std::string& location() const { return m_strLocation; }

    // The dialog font: "新細明體" 9 pt, else the closest face that has Chinese.
    static QFont dialogFont();

public slots:
    void OnTest();
    void accept() override;

private:
    void layOutControls();
    void takeLocationFromEdit();

    std::string m_strLocation;
    AlarmSender sender_;
    QPushButton* exitButton_;
    QLabel* label_;
    QLineEdit* locationEdit_;
    QPushButton* testButton_;
};

#pragma once
#include "CameraDiscovery.h"

#include <QDialog>
#include <QTimer>

#include <chrono>
#include <memory>
#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;
class QSocketNotifier;
class QTableWidget;
class Trace;

// "Find cameras": a WS-Discovery search whose list fills as the cameras
// answer (name, location, hardware, address), for `wait` (3 s), again on
// "Search again". Choosing a camera (double click, Enter or "Use") fills the
// window's IP and Port with its device service's host and port; the account
// fields stay as they are.
class FindCamerasDialog : public QDialog {
    Q_OBJECT
public:
    FindCamerasDialog(DiscoveryPlan plan, Trace& trace, QLineEdit* ip, QLineEdit* port, QWidget* parent = nullptr);
    ~FindCamerasDialog() override;

    void setWait(std::chrono::milliseconds wait) { wait_ = wait; }
    // Shows the dialog and starts a new search.
    void search();
    bool searching() const { return waiting_.isActive(); }
    const std::vector<FoundCamera>& found() const { return found_; }
    // Fills IP and Port from the camera in this row and closes the dialog.
    void choose(int row);

private:
    void readAnswers();
    void searchEnded();
    void addRow(const FoundCamera& camera);

    const DiscoveryPlan plan_;
    Trace& trace_;
    QLineEdit* ip_;
    QLineEdit* port_;
    std::chrono::milliseconds wait_{3000};
    QTableWidget* list_;
    QLabel* state_;
    QPushButton* again_;
    QPushButton* use_;
    QTimer waiting_;
    std::unique_ptr<CameraDiscovery> discovery_;
    std::unique_ptr<QSocketNotifier> answers_;
    std::vector<FoundCamera> found_;
};

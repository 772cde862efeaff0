// One "Load Device" of the console window, in a fresh process so that its
// peak memory is its own: the window as the program makes it (offscreen),
// shown and painted, then the button clicked on an Access catalogue in the DB
// folder beside programFolder, until the window has painted the result.
//
// Usage: catalogue_window_probe PROGRAM_FOLDER FILE_NAME DEVICES
// Prints: the load in milliseconds, the window's peak memory before and after
// it and the reader child's peak, in KiB. Fails when a box was shown or the
// list does not hold DEVICES entries with the first selected.
#include "ConsoleSettings.h"
#include "Form1.h"
#include "FormLayout.h"
#include "RecordingDialogs.h"
#include "SimulatedPlayer.h"
#include "Trace.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

// The process's peak resident memory so far (VmHWM), in KiB.
long peakKiB()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0)
            return std::strtol(line.c_str() + 6, nullptr, 10);
    return 0;
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s PROGRAM_FOLDER FILE_NAME DEVICES\n", argv[0]);
        return 2;
    }
    const std::string programFolder = argv[1];
    const int devices = std::atoi(argv[3]);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication application(argc, argv);
    QApplication::setFont(FormLayout::dialogFont());

    RecordingDialogs dialogs;
    Trace trace;
    auto* player = new SimulatedPlayer;
    Form1 window(*player, player, dialogs, ConsoleSettings{}, programFolder, trace);
    window.Form_Load();
    window.show();
    window.repaint();
    QApplication::processEvents();
    const FormControls& controls = window.controls();
    controls.catalogue.OptDB[1]->click();
    controls.catalogue.txtDBName->setText(argv[2]);
    QApplication::processEvents();
    const long idleKiB = peakKiB();

    const auto start = std::chrono::steady_clock::now();
    controls.catalogue.cmdLoadDevice->click();
    QApplication::processEvents();
    window.repaint();
    const auto elapsed = std::chrono::steady_clock::now() - start;

    rusage children{};
    getrusage(RUSAGE_CHILDREN, &children);
    const QComboBox* list = controls.catalogue.cboDevice;
    if (!dialogs.boxes.empty()) {
        std::fprintf(stderr, "the load showed a box: %s\n", dialogs.boxes.front().text.c_str());
        return 1;
    }
    if (list->count() != devices || list->currentIndex() != 0) {
        std::fprintf(stderr, "the list holds %d entries with %d selected, not %d with the first\n", list->count(),
                     list->currentIndex(), devices);
        return 1;
    }
    std::printf("%.1f %ld %ld %ld\n", std::chrono::duration<double, std::milli>(elapsed).count(), idleKiB, peakKiB(),
                children.ru_maxrss);
    return 0;
}

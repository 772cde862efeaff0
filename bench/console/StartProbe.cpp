// Starts one window and exits as soon as it is shown, printing the time from
// process start to that moment. "console" builds the console window with the
// simulated player exactly as the program does; "baseline" a bare window of
// the same size with one label and one button, so both pay for the style and
// the fonts.
#include "ConsoleSettings.h"
#include "Form1.h"
#include "MessageBoxDialogs.h"
#include "SimulatedPlayer.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>

namespace {

double millisecondsSinceProcessStart()
{
    // CLOCK_BOOTTIME minus the process start time from /proc.
    FILE* stat = std::fopen("/proc/self/stat", "r");
    unsigned long long startTicks = 0;
    if (stat) {
        char buffer[2048];
        const size_t read = std::fread(buffer, 1, sizeof buffer - 1, stat);
        buffer[read] = 0;
        std::fclose(stat);
        // Field 22 is the start time; skip past the command name in parentheses.
        const char* p = std::strrchr(buffer, ')');
        for (int field = 2; p && field < 22; ++field)
            p = std::strchr(p + 1, ' ');
        if (p)
            startTicks = std::strtoull(p + 1, nullptr, 10);
    }
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    const double nowMs = now.tv_sec * 1000.0 + now.tv_nsec / 1e6;
    return nowMs - startTicks * 1000.0 / sysconf(_SC_CLK_TCK);
}

} // namespace

int main(int argc, char* argv[])
{
    const bool console = argc > 1 && std::strcmp(argv[1], "console") == 0;
    QApplication app(argc, argv);
    std::unique_ptr<QWidget> window;
    MessageBoxDialogs dialogs;
    if (console) {
        const std::string folder = QCoreApplication::applicationDirPath().toStdString();
        auto* player = new SimulatedPlayer;
        auto form = std::make_unique<Form1>(*player, player, dialogs, ConsoleSettings::load(folder), folder);
        form->Form_Load();
        window = std::move(form);
    } else {
        window = std::make_unique<QWidget>();
        window->setFixedSize(744, 623);
        new QLabel("Zeph", window.get());
        (new QPushButton("OK", window.get()))->move(0, 30);
    }
    window->show();
    // Once the first paint has been delivered the window is on screen.
    QTimer::singleShot(0, &app, [&] {
        window->repaint();
        std::printf("%.3f\n", millisecondsSinceProcessStart());
        app.quit();
    });
    return app.exec();
}

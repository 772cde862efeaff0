// The least a window of the console's size can be: one label, in the fonts
// of the console's captions (a Latin caption and a Chinese one, which falls
// back to the system's CJK font), and one button; linked with Qt Widgets
// alone. Exits once painted, printing its start-up trace as the console's
// probe does: "main", "application", "window", "shown", "painted", each with
// the monotonic clock in milliseconds.
#include "MonotonicClock.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include <cstdio>

namespace {

void reached(const char* step) { std::printf("%s %.3f\n", step, monotonicMilliseconds()); }

} // namespace

int main(int argc, char* argv[])
{
    reached("main");
    QApplication app(argc, argv);
    reached("application");
    QWidget window;
    QFont captions("Liberation Sans");
    captions.setPixelSize(11);
    window.setFont(captions);
    window.setFixedSize(744, 623);
    new QLabel(QString::fromUtf8("Zeph 預設點位置 :"), &window);
    (new QPushButton("OK", &window))->move(0, 30);
    reached("window");
    window.show();
    reached("shown");
    QTimer::singleShot(0, &app, [&] {
        window.repaint();
        reached("painted");
        app.quit();
    });
    return app.exec();
}

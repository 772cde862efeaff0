// The least a window of the console's size can be: one label, in the fonts
// of the console's captions (a Latin caption and a Chinese one, which falls
// back to the system's CJK font), and one button; linked with Qt Widgets
// alone. Exits once painted, printing the monotonic clock at that moment in
// milliseconds, as the console's probe does.
#include "MonotonicClock.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include <cstdio>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QWidget window;
    QFont captions("Liberation Sans");
    captions.setPixelSize(11);
    window.setFont(captions);
    window.setFixedSize(744, 623);
    new QLabel(QString::fromUtf8("Zeph 預設點位置 :"), &window);
    (new QPushButton("OK", &window))->move(0, 30);
    window.show();
    QTimer::singleShot(0, &app, [&] {
        window.repaint();
        std::printf("%.3f\n", monotonicMilliseconds());
        app.quit();
    });
    return app.exec();
}

// The console as its program starts it, exiting as soon as its window has
// been painted, and printing the time from process start to that moment.
#include "ProcessClock.h"

#include "ConsoleApplication.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char* argv[])
{
    ConsoleApplication console(argc, argv);
    return console.run([] {
        std::printf("%.3f\n", millisecondsSinceProcessStart());
        QApplication::quit();
    });
}

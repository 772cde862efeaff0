// The console as its program starts it, exiting as soon as its window has
// been painted, and printing the monotonic clock at that moment in
// milliseconds: the parent that started it takes the start time from it.
#include "MonotonicClock.h"

#include "ConsoleApplication.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char* argv[])
{
    ConsoleApplication console(argc, argv);
    return console.run([] {
        std::printf("%.3f\n", monotonicMilliseconds());
        QApplication::quit();
    });
}

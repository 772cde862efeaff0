// The console as its program starts it, exiting as soon as its window has
// been painted. It prints its start-up trace, a line a step: the step's name
// and the monotonic clock as it was done, in milliseconds ("main" as main()
// is entered, "application" once Qt's application is made, the console's
// own steps, "painted" last): the parent that started it takes the times
// from it.
#include "MonotonicClock.h"

#include "ConsoleApplication.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char* argv[])
{
    const auto reached = [](const char* step) { std::printf("%s %.3f\n", step, monotonicMilliseconds()); };
    reached("main");
    ConsoleApplication console(argc, argv);
    reached("application");
    return console.run(
        [&reached] {
            reached("painted");
            QApplication::quit();
        },
        reached);
}

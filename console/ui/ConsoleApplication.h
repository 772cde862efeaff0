#pragma once
#include <QApplication>

#include "StreamingSettings.h"

#include <functional>
#include <string>

struct ConsoleSettings;
class Trace;

// The streaming player's settings as the console's settings give them; the
// player traces into `trace`.
StreamingSettings streamingSettingsOf(const ConsoleSettings& settings, const std::string& programFolder,
                                      Trace& trace);

// The console program: the application, the window with its player, and the
// event loop. main() is only this; a start-up probe runs the same.
class ConsoleApplication {
public:
    ConsoleApplication(int& argc, char** argv);

    // Shows the window and serves it until it closes. `whenShown`, when given,
    // runs once the window has been painted for the first time; `reached`,
    // when given, is told each step of the start as it is done ("settings",
    // "player", "window", "loaded", "shown"): a start-up trace.
    int run(const std::function<void()>& whenShown = {}, const std::function<void(const char* step)>& reached = {});

private:
    QApplication application_;
};

#pragma once
#include "PlayerControl.h"

#include <string>

struct ConsoleSettings;
class Trace;

// The console's streaming player as a scenario drives it, from the module
// orvane_scenario_player: loaded with the first camera step, so that
// neither the widgets nor the window system cost a scenario of job steps its
// start.
class ScenarioPlayer : public PlayerControl {
public:
    // The player's status line, as the window shows it under the picture.
    virtual std::string statusLine() const = 0;
    // Saves the picture on show as a PNG; false when none is shown.
    virtual bool savePicture(const std::string& file) const = 0;
};

// The module's entry point: the application (offscreen unless the
// environment names a platform) and the player, made with the console's
// settings; it traces into `trace`.
using ScenarioPlayerEntry = ScenarioPlayer*(const ConsoleSettings& settings, const std::string& programFolder,
                                            Trace& trace);
inline constexpr const char* ScenarioPlayerSymbol = "orvaneScenarioPlayer";

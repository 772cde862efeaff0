/*
 * Wires the console's parts together without a window. The members take references to those
 * declared before them, so their order in the class matters. Player calls pass through
 * tracedPlayer on their way to the player, and the messenger gets the server through a function,
 * so it sees the value a step has set by then.
 */
#include "HeadlessConsole.h"

HeadlessConsole::HeadlessConsole(const ConsoleSettings& settings, const std::string& programFolder)
    : trace(static_cast<std::size_t>(settings.TraceEntries)),
      player(settings, programFolder, trace),
      tracedPlayer(player, trace),
      binding(tracedPlayer),
      messenger(binding, dialogs, [this] { return server; }, settings.JobTimeoutSeconds, &trace),
      envelope(messenger, binding, device),
      digitalOutput(envelope, DigitalOutputCommands::StateShown{}),
      // The preset's name comes with each step, never from a field.
      presets(envelope, messenger, nullptr),
      video(envelope, messenger, binding, dialogs)
{
}

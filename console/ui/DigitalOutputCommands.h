#pragma once
#include <functional>
#include <string>

class DeviceCommandEnvelope;
class QLabel;

// The node key of a device's digital output: the device's node key without
// its last character, followed by "3". An empty key is an invalid argument.
std::string digitalOutputNodeKey(const std::string& nodeKey);

// "DO ON" and "DO OFF": switch the device's digital output. The reply is kept
// in lastReply and shown as every job's reply is; once the job server has
// taken a switch, `state` beside the buttons says "on" or "off".
class DigitalOutputCommands {
public:
    // Told "on" or "off" once the job server has taken a switch.
    using StateShown = std::function<void(const std::string& state)>;

    // The window's: the state shown in `state`.
    DigitalOutputCommands(DeviceCommandEnvelope& envelope, QLabel* state);
    // Without a window: `shown`, when given, is told the state.
    DigitalOutputCommands(DeviceCommandEnvelope& envelope, StateShown shown)
        : envelope_(envelope), stateShown_(std::move(shown))
    {
    }
    void cmdDOON_Click() { switchOutput("SetDOon"); }
    void cmdDOOFF_Click() { switchOutput("SetDOoff"); }

private:
    void switchOutput(const std::string& command);
    DeviceCommandEnvelope& envelope_;
    StateShown stateShown_;
};

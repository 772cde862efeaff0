#pragma once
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
    DigitalOutputCommands(DeviceCommandEnvelope& envelope, QLabel* state) : envelope_(envelope), state_(state) {}
    void cmdDOON_Click() { switchOutput("SetDOon"); }
    void cmdDOOFF_Click() { switchOutput("SetDOoff"); }

private:
    void switchOutput(const std::string& command);
    DeviceCommandEnvelope& envelope_;
    QLabel* state_;
};

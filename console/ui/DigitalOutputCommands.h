#pragma once
#include <string>

class DeviceCommandEnvelope;

// The node key of a device's digital output: the device's node key without
// its last character, followed by "3". An empty key is an invalid argument.
std::string digitalOutputNodeKey(const std::string& nodeKey);

// "DO ON" and "DO OFF": switch the device's digital output. The reply is kept
// in lastReply and not shown.
class DigitalOutputCommands {
public:
    explicit DigitalOutputCommands(DeviceCommandEnvelope& envelope) : envelope_(envelope) {}
    void cmdDOON_Click() { switchOutput("SetDOon"); }
    void cmdDOOFF_Click() { switchOutput("SetDOoff"); }

private:
    void switchOutput(const std::string& command);
    DeviceCommandEnvelope& envelope_;
};

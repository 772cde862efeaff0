/*
 * Switches a device's digital output through the command envelope and passes the new state on once
 * the reply was no refusal.
 */
#include "DigitalOutputCommands.h"

#include "DeviceCommandEnvelope.h"
#include "Failure.h"
#include "Utf8.h"


std::string digitalOutputNodeKey(const std::string& nodeKey)
{
    // Checked first, because size() - 1 would wrap round on an empty key.
    if (nodeKey.empty())
        throw Failure(failure_text::InvalidArgument);
    // Drop the last character, not the last byte of a longer UTF-8 sequence.
    std::string outputKey(nodeKey, 0, utf8::characterStart(nodeKey, nodeKey.size() - 1));
    // For example, "10472" becomes "10473": the last character goes and '3' takes its place.
    outputKey += '3';
    return outputKey;
}

void DigitalOutputCommands::switchOutput(const std::string& command)
{
    if (!envelope_.cameraIsCurrent())
        return;
    // The description runs inside send(), so an empty node key throws before anything is sent.
    const bool taken = envelope_.send(
        [&] {
            const DeviceContext& device = envelope_.device();
            DeviceCommand described;
            described.nodeKey = digitalOutputNodeKey(device.NodeKey);
            described.command = command;
            described.serviceID = device.ServiceID;
            described.deviceNode = "1";
            return described;
        },
        ReplyHandling::Presented);
    if (!taken)
        return;
    if (stateShown_)
        stateShown_(command == "SetDOon" ? "on" : "off");
}

/*
 * Builds the request for a device command: standard prepares the command from the recorded device,
 * and composeDeviceCommand writes it into the message together with the device's address and
 * login.
 */
#include "DeviceCommand.h"

#include "MessageDocument.h"

DeviceCommand DeviceCommand::standard(const DeviceContext& device, std::string command)
{
    DeviceCommand described;
    described.nodeKey = device.NodeKey;
    described.command = std::move(command);
    described.deviceNode = device.DeviceNode;
    return described;
}

void composeDeviceCommand(MessageDocument& doc, const DeviceCommand& command, const DeviceContext& device)
{
    doc.SetValue("NodeKey", command.nodeKey, 0);
    doc.SetValue("Command", command.command, 0);
    // The service comes from the command, "V" unless changed, not from device.ServiceID.
    doc.SetValue("ServiceID", command.serviceID, 0);
    doc.SetValue("DeviceLib", device.DeviceLib, 0);
    doc.SetValue("NetworkIP", device.NetworkIP, 0);
    doc.SetValue("NetworkPort", device.NetworkPort, 0);
    doc.SetValue("DeviceAccount", device.DeviceAccount, 0);
    doc.SetValue("DevicePassword", device.DevicePassword, 0);
    // standard sets the channel even when its text is empty; only a command left without one omits
    // DeviceNode.
    if (command.deviceNode)
        doc.SetValue("DeviceNode", *command.deviceNode, 0);
    for (const auto& [name, value] : command.values)
        doc.SetValue(name, value, 0);
}

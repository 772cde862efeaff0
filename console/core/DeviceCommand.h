#pragma once
#include <optional>
#include <string>
#include <utility>
#include <vector>

class MessageDocument;

// The selected device as recorded at the end of each camera add: eight texts
// copied from the form, which every device command copies into its request.
struct DeviceContext {
    std::string NodeKey;
    std::string ServiceID;
    std::string DeviceLib;
    std::string NetworkIP;
    std::string NetworkPort;
    std::string DeviceAccount;
    std::string DevicePassword;
    std::string DeviceNode;
};

// One device command: the nine-value device parameter block with the
// command's own variants, then the command's values in order.
struct DeviceCommand {
    std::string nodeKey;
    std::string command;
    std::string serviceID = "V";
    std::optional<std::string> deviceNode; // not set at all when empty
    std::vector<std::pair<std::string, std::string>> values;

    // The block as most commands send it: node key and channel from the
    // recorded device, service "V".
    static DeviceCommand standard(const DeviceContext& device, std::string command);
};

// Writes the block and the command's values into a cleared document.
void composeDeviceCommand(MessageDocument& doc, const DeviceCommand& command, const DeviceContext& device);

#pragma once
#include "form/FormState.h"

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class JobMessenger;
class PlayerBinding;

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

// How a command treats its reply.
enum class ReplyHandling {
    Stored,    // kept in lastReply only
    Presented, // kept in lastReply and shown; a refusal ends the command
};

// The one road every device command travels: compose in commandDoc, send as
// an "ExecParameter" message, keep the reply, present it where asked.
class DeviceCommandEnvelope {
public:
    DeviceCommandEnvelope(FormState& state, PlayerBinding& player, JobMessenger& messenger)
        : state_(state), player_(player), messenger_(messenger)
    {
    }

    // The guard of the guarded commands: a camera is current in the player.
    bool cameraIsCurrent();

    // Clears commandDoc, then asks `describe` for the command (so a failure
    // while deriving its values leaves the document cleared and sends
    // nothing), composes, sends and stores the reply. Returns false when a
    // presented reply was a refusal; commandDoc is then released.
    bool send(const std::function<DeviceCommand()>& describe, ReplyHandling handling);

    const DeviceContext& device() const { return state_.deviceContext; }

private:
    FormState& state_;
    PlayerBinding& player_;
    JobMessenger& messenger_;
};

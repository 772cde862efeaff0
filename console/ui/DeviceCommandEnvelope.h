#pragma once
#include "DeviceCommand.h"

#include <functional>

class JobMessenger;
class PlayerBinding;

// How a command treats its reply.
enum class ReplyHandling {
    Stored,    // kept as the last reply only
    Presented, // kept and shown; a refusal ends the command
};

// The one road every device command travels: compose in the command
// document, send as an "ExecParameter" message, keep the reply, present it
// where asked. The device is the one the camera connection recorded.
class DeviceCommandEnvelope {
public:
    DeviceCommandEnvelope(JobMessenger& messenger, PlayerBinding& player, const DeviceContext& device)
        : messenger_(messenger), player_(player), device_(device)
    {
    }

    // The guard of the guarded commands: a camera is current in the player.
    bool cameraIsCurrent();

    // Clears the command document, then asks `describe` for the command (so a
    // failure while deriving its values leaves the document cleared and sends
    // nothing), composes, sends and keeps the reply. Returns false when a
    // presented reply was a refusal; the command document is then released.
    bool send(const std::function<DeviceCommand()>& describe, ReplyHandling handling);

    const DeviceContext& device() const { return device_; }

private:
    JobMessenger& messenger_;
    PlayerBinding& player_;
    const DeviceContext& device_;
};

/*
 * Sends a device command through the messenger's one command document and turns the reply into a
 * yes or no for the caller.
 */
#include "DeviceCommandEnvelope.h"

#include "JobMessenger.h"
#include "PlayerBinding.h"

bool DeviceCommandEnvelope::cameraIsCurrent() { return !player_.currentCamera().empty(); }

bool DeviceCommandEnvelope::send(const std::function<DeviceCommand()>& describe, ReplyHandling handling)
{
    MessageDocument& doc = messenger_.compose();
    composeDeviceCommand(doc, describe(), device_);
    const std::string& reply = messenger_.sendComposedCommand();
    // A stored reply is not examined here, so true does not mean the server accepted the command.
    if (handling == ReplyHandling::Stored)
        return true;
    // ShowMessage returning true stands for a refusal.
    if (messenger_.ShowMessage(reply, true, "", "")) {
        messenger_.releaseCommandDocument();
        return false;
    }
    return true;
}

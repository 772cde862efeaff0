/*
 * Sends picture settings to the current device and asks for its quality values. apply() works in
 * strict order: SetVideo, SetQuality, the caller's callback, then the local player, and a refusal
 * ends it there. The values come from the caller's read function at each stage, so this code holds
 * none itself. A query goes another way: its reply is stored by the messenger and shown from there
 * in a box.
 */
#include "VideoCommands.h"

#include "DeviceCommandEnvelope.h"
#include "Dialogs.h"
#include "JobMessenger.h"
#include "MessageDocument.h"
#include "PlayerBinding.h"

namespace {
std::string decimal(int value) { return std::to_string(value); }
// Narrows without a check, so values have to fit 16 bits.
std::int16_t level(int value) { return static_cast<std::int16_t>(value); }
} // namespace

bool VideoCommands::apply(const std::function<VideoValues()>& read, const std::function<void()>& accepted)
{
    if (!envelope_.cameraIsCurrent())
        return false;
    const bool videoAccepted = envelope_.send(
        [&] {
            const VideoValues v = read();
            DeviceCommand command = DeviceCommand::standard(envelope_.device(), "SetVideo");
            command.values = {{"Compression", decimal(v.compression)}, {"Rotation", decimal(v.rotation)}};
            return command;
        },
        ReplyHandling::Presented);
    if (!videoAccepted)
        return false;
    // Sent once SetVideo is accepted; compression and rotation go out in both commands. If this
    // one is refused, the device has already accepted the first, while the callback and the player
    // are left out.
    const bool qualityAccepted = envelope_.send(
        [&] {
            const VideoValues v = read();
            DeviceCommand command = DeviceCommand::standard(envelope_.device(), "SetQuality");
            command.values = {{"Contrast", decimal(v.contrast)},       {"Hue", decimal(v.hue)},
                              {"Bright", decimal(v.brightness)},       {"Saturation", decimal(v.saturation)},
                              {"Compression", decimal(v.compression)}, {"Rotation", decimal(v.rotation)}};
            return command;
        },
        ReplyHandling::Presented);
    if (!qualityAccepted)
        return false;
    // The callback may be empty, and calling an empty std::function would throw.
    if (accepted)
        accepted();
    const VideoValues v = read();
    player_.setContrast(level(v.contrast));
    player_.setHue(level(v.hue));
    player_.setBrightness(level(v.brightness));
    player_.setSaturation(level(v.saturation));
    player_.setCompression(level(v.compression));
    // Stopping and starting comes after all five values are set, so playback begins again with
    // them in place. Rotation is not passed to the player.
    player_.setPlaying(false);
    player_.setPlaying(true);
    return true;
}

void VideoCommands::queryQuality(const std::string& cameraType)
{
    // No guard of its own: without a camera nothing is sent and the stored
    // reply becomes empty.
    envelope_.send(
        [&] {
            DeviceCommand command = DeviceCommand::standard(envelope_.device(), "QueryQuality");
            // This command goes out without the device node that the standard form can carry.
            command.deviceNode.reset();
            command.values = {{"CameraType", cameraType}};
            return command;
        },
        ReplyHandling::Stored);
    showQueriedQuality();
}

void VideoCommands::showQueriedQuality()
{
    // What the device reported is shown, not applied: moving the bars would
    // send new settings. A refusal carries its reason as attributes.
    const std::string& queried = messenger_.lastReply();
    if (queried.empty())
        return;
    MessageDocument reply;
    reply.LoadXml(queried);
    std::string report;
    // Attributes come before values, one "name: value" line each, so a refusal's reason heads the
    // box.
    for (const auto& listed : {reply.ListAttributes(), reply.ListValues()})
        for (const auto& [name, value] : listed)
            report += name + ": " + value + "\n";
    if (report.empty())
        report = "The device reported no quality values.";
    else
        report.pop_back();
    dialogs_.showMessage(BoxIcon::Information, "Confirm Message", report);
}

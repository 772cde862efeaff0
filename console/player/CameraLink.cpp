/*
 * Finds the address of a camera's picture first and its optional abilities later. linkCamera()
 * gives a complete address or throws; learnAbilities() takes its result, guided by the onvif flag
 * and the tokens stored there, and lets a Failure leave a field at its default.
 */
#include "CameraLink.h"

#include "Failure.h"

namespace {

std::string where(const AddCameraArgs& camera)
{
    return camera.networkIP + ":" + std::to_string(camera.networkPort);
}

TemplateFields cameraFields(const AddCameraArgs& camera)
{
    return {{"ip", camera.networkIP},
            {"port", std::to_string(camera.networkPort)},
            {"channel", std::to_string(camera.channel)},
            {"nodekey", camera.nodeKey}};
}

} // namespace

LinkedCamera linkCamera(const AddCameraArgs& camera, const StreamingSettings& settings, OnvifClient& client)
{
    LinkedCamera linked;
    linked.name = camera.cameraName();
    // The client is not used on this path and onvif stays false, so learnAbilities() returns at
    // once for such a camera.
    if (const auto addressTemplate = settings.templates.forDeviceLibrary(camera.deviceLib)) {
        linked.uri = fillTemplate(*addressTemplate, cameraFields(camera));
        linked.source = "streams.ini";
        return linked;
    }

    client.synchronizeClock();
    client.services();
    const std::vector<OnvifProfile> profiles = client.profiles();
    // Channels count from 1: with 3 profiles, 1 to 3 pass, and channel 3 reads index 2. Testing
    // for less than 1 first keeps a negative channel from becoming a huge unsigned number.
    if (camera.channel < 1 || static_cast<std::size_t>(camera.channel) > profiles.size())
        throw Failure("The camera at " + where(camera) + " has no profile " + std::to_string(camera.channel)
                      + " (channel " + std::to_string(camera.channel) + "): it offers "
                      + std::to_string(profiles.size()));
    const OnvifProfile& profile = profiles[static_cast<std::size_t>(camera.channel - 1)];
    linked.onvif = true;
    linked.profileName = profile.name;
    linked.profileToken = profile.token;
    linked.hasPtz = profile.hasPtz;

    const bool throughServer =
        camera.connectType == AddCameraArgs::ConnectServer || camera.connectType == AddCameraArgs::ConnectProxy;
    // Through a relay the camera is not asked for its stream address; the template gets the
    // camera's fields and the server's.
    if (throughServer && !settings.relayUrl.empty()) {
        TemplateFields fields = cameraFields(camera);
        fields["serverip"] = camera.serverIP;
        fields["serverport"] = std::to_string(camera.serverPort);
        linked.uri = fillTemplate(settings.relayUrl, fields);
        linked.source = "relay";
    } else {
        linked.uri = client.streamUri(profile.token);
        // The media server is not part of the bench: without a relay the
        // picture comes from the camera, and says so.
        linked.source = throughServer ? "camera (no relay set)" : "camera";
    }

    linked.encoderToken = profile.encoderToken;
    return linked;
}

void learnAbilities(LinkedCamera& camera, OnvifClient& client)
{
    if (!camera.onvif)
        return;
    if (!camera.encoderToken.empty()) {
        try {
            camera.encoder = client.encoderConfiguration(camera.encoderToken);
        } catch (const Failure&) {
        }
    }
    if (camera.hasPtz) {
        try {
            // Stored before the tours are asked for, so it stays if that call fails. The encoder
            // has its own try block, so its failure does not skip these calls.
            camera.relativeMove = client.supportsRelativeMove(camera.profileToken);
            camera.presetTours = client.presetTours(camera.profileToken);
        } catch (const Failure&) {
        }
    }
}

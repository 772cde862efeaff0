#include "CameraLink.h"

#include "AsciiCase.h"
#include "Failure.h"
#include "RtspLogin.h"
#include "StreamAddress.h"
#include "TcpReach.h"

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

// The camera reported its stream at `linked.uri`: where it names another
// host than the typed one, the rule decides which host it is opened at, and
// the note says which and why. The probe of the reported host ends with the
// client's calls.
void chooseStreamHost(LinkedCamera& linked, const std::string& typedHost, StreamHost rule, const OnvifClient& client)
{
    const std::string reported = linked.uri;
    const std::optional<StreamAddress> address = StreamAddress::parse(reported);
    linked.addressNote = "playing " + reported + " as the camera reported it";
    if (!address || sameHost(address->host, typedHost))
        return;
    linked.reportedElsewhere = true;
    if (rule == StreamHost::Reported)
        return;
    std::string why = "StreamHost is typed";
    if (rule == StreamHost::Auto) {
        const TcpReach reach = reachTcp(address->host, address->port, ReportedHostReach, client.cancelToken());
        if (reach.connected())
            return;
        why = address->hostAndPort() + " cannot be reached (" + reach.why + ")";
    }
    linked.reportedElsewhere = false;
    StreamAddress typed = *address;
    typed.host = typedHost;
    linked.uri = typed.text();
    linked.source += " (typed host)";
    linked.addressNote = "playing " + linked.uri + " at the typed host: the camera reported " + reported + ", " + why;
}

// Whether the stream's sessions get the account, and what to say of it. A
// stream at another host than the typed one gets none, whatever login it
// asks: the bench cannot keep the stream library from answering Basic. At
// the typed host over plain RTSP, a camera that asks Basic alone gets it as
// the rule says, and the tester is told the password went readable. The
// probe of its login ends with the client's calls.
void chooseStreamLogin(LinkedCamera& linked, const AddCameraArgs& camera, RtspBasic rule, const OnvifClient& client)
{
    if (camera.account.empty())
        return;
    const std::optional<StreamAddress> address = StreamAddress::parse(linked.uri);
    const std::string where = address ? address->hostAndPort() : linked.uri;
    if (linked.reportedElsewhere) {
        linked.loginNote = "the account is not sent to " + where + ": the camera reported its stream at another host "
            + "than the one typed (" + camera.networkIP + ")";
        return;
    }
    linked.sendAccount = true;
    if (!address || !ascii::sameIgnoringCase(address->scheme, "rtsp"))
        return; // rtsps: Basic goes inside TLS
    if (probeRtspLogin(linked.uri, RtspLoginAsk, client.cancelToken()).kind != RtspLogin::Kind::BasicOnly)
        return;
    linked.loginWarning = true;
    if (rule == RtspBasic::Refuse) {
        linked.sendAccount = false;
        linked.loginNote = "the account is not sent to " + where
            + ": it asks RTSP Basic over plain RTSP, which would send the password readable (RtspBasic is refuse)";
        return;
    }
    linked.loginNote = "the password went readable to " + where + ": it asks RTSP Basic over plain RTSP";
}

// Why a question brought no answer, in the words of a command that needed it.
std::string troubleOf(const Failure& failure)
{
    const auto* onvif = dynamic_cast<const OnvifFailure*>(&failure);
    if (!onvif || onvif->operation().empty())
        return failure.what();
    const std::string& operation = onvif->operation();
    switch (onvif->cause()) {
    case OnvifFailure::Cause::TimedOut: return "the camera did not answer " + operation + ": timed out";
    case OnvifFailure::Cause::Unreachable:
        return "the camera could not be reached for " + operation + ": " + onvif->detail();
    case OnvifFailure::Cause::TooLarge:
    case OnvifFailure::Cause::Malformed:
        return "the camera's answer to " + operation + " cannot be read: " + onvif->detail();
    default: return "the camera refused " + operation + ": " + onvif->detail();
    }
}

// One question with its own deadline, its answer or its trouble recorded.
template <typename T, typename Question>
void ask(Asked<T>& asked, OnvifClient& client, std::chrono::milliseconds each, Question question)
{
    client.setDeadline(std::chrono::steady_clock::now() + each);
    try {
        asked.answer = question();
    } catch (const OnvifFailure& failure) {
        if (failure.cause() == OnvifFailure::Cause::Cancelled)
            throw; // the camera goes: nobody needs the answers
        asked.trouble = troubleOf(failure);
    } catch (const Failure& failure) {
        asked.trouble = troubleOf(failure);
    }
}

// Where the stream is, before what it gets of the account.
LinkedCamera locateStream(const AddCameraArgs& camera, const StreamingSettings& settings, OnvifClient& client)
{
    LinkedCamera linked;
    linked.name = camera.cameraName();
    if (const auto addressTemplate = settings.templates.forDeviceLibrary(camera.deviceLib)) {
        linked.uri = fillTemplate(*addressTemplate, cameraFields(camera));
        linked.source = "streams.ini";
        linked.addressNote = "playing " + linked.uri + " from the template of " + camera.deviceLib;
        return linked;
    }

    client.synchronizeClock();
    client.services();
    const std::vector<OnvifProfile> profiles = client.profiles();
    if (camera.channel < 1 || static_cast<std::size_t>(camera.channel) > profiles.size())
        throw Failure("The camera at " + where(camera) + " has no profile " + std::to_string(camera.channel)
                      + " (channel " + std::to_string(camera.channel) + "): it offers "
                      + std::to_string(profiles.size()));
    const OnvifProfile& profile = profiles[static_cast<std::size_t>(camera.channel - 1)];
    linked.onvif = true;
    linked.profileName = profile.name;
    linked.profileToken = profile.token;
    linked.hasPtz = profile.hasPtz;
    linked.encoderToken = profile.encoderToken;

    const bool throughServer =
        camera.connectType == AddCameraArgs::ConnectServer || camera.connectType == AddCameraArgs::ConnectProxy;
    if (throughServer && !settings.relayUrl.empty()) {
        TemplateFields fields = cameraFields(camera);
        fields["serverip"] = camera.serverIP;
        fields["serverport"] = std::to_string(camera.serverPort);
        linked.uri = fillTemplate(settings.relayUrl, fields);
        linked.source = "relay";
        linked.addressNote = "playing " + linked.uri + " from the relay";
        return linked;
    }
    linked.uri = client.streamUri(profile.token);
    // The media server is not part of the bench: without a relay the
    // picture comes from the camera, and says so.
    linked.source = throughServer ? "camera (no relay set)" : "camera";
    chooseStreamHost(linked, camera.networkIP, settings.streamHost, client);
    return linked;
}

} // namespace

LinkedCamera linkCamera(const AddCameraArgs& camera, const StreamingSettings& settings, OnvifClient& client)
{
    LinkedCamera linked = locateStream(camera, settings, client);
    chooseStreamLogin(linked, camera, settings.rtspBasic, client);
    return linked;
}

CameraAbilities learnAbilities(const LinkedCamera& camera, OnvifClient& client, std::chrono::milliseconds each)
{
    CameraAbilities abilities;
    if (!camera.onvif)
        return abilities;
    if (camera.encoderToken.empty())
        abilities.encoder.trouble = "its profile " + camera.profileName + " has no video encoder";
    else
        ask(abilities.encoder, client, each, [&] { return client.encoderConfiguration(camera.encoderToken); });
    if (camera.hasPtz) {
        ask(abilities.relativeMove, client, each, [&] { return client.supportsRelativeMove(camera.profileToken); });
        ask(abilities.presetTours, client, each, [&] { return client.presetTours(camera.profileToken); });
    }
    return abilities;
}

#pragma once
#include "AddCameraArgs.h"
#include "OnvifClient.h"
#include "StreamTemplates.h"

class StreamSessions;
class Trace;

#include <optional>
#include <string>
#include <vector>

// What the streaming player needs besides the camera: how long a camera may
// take, the relay's address template, the templates of cameras without ONVIF.
struct StreamingSettings {
    int cameraTimeoutSeconds = 10;
    std::string relayUrl;
    StreamTemplates templates;
    // Where the cameras' ONVIF calls and the streams' changes are told, when set.
    Trace* trace = nullptr;
    // A stream that shows no picture this long while pictures pass is lost.
    int stallSeconds = 5;
    // Where streams come from; null: the stream module.
    StreamSessions* sessions = nullptr;
};

// What the player found out about a camera as it was added.
struct LinkedCamera {
    std::string name;   // CurrentCamera's answer: never the account or password
    std::string uri;    // the RTSP address of the picture
    std::string source; // where the address came from, for the status line
    std::string profileName;
    std::string profileToken;
    std::string encoderToken;
    bool onvif = false; // steered through ONVIF
    bool hasPtz = false;
    bool relativeMove = false;
    std::optional<OnvifEncoderConfiguration> encoder;
    std::vector<std::string> presetTours;
};

// Finds a camera's stream as AddCamera describes it: from the template of its
// device library in streams.ini (no ONVIF), else through ONVIF at txtIP and
// txtPort, whose channel picks the profile (1 is the first), with the
// relay's address instead of the camera's for ConnectServer and ConnectProxy
// when a relay is set. Blocks until the stream's address is known, within
// `client`'s deadline; each failure names the host, the port and the cause.
LinkedCamera linkCamera(const AddCameraArgs& camera, const StreamingSettings& settings, OnvifClient& client);

// What else the player asks a camera it steers through ONVIF, while its
// stream is already opening: the profile's encoder configuration and its
// pan-tilt-zoom abilities. What the camera cannot tell shows when it is
// asked to do it, not here.
void learnAbilities(LinkedCamera& camera, OnvifClient& client);

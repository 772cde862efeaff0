#pragma once
#include "AddCameraArgs.h"
#include "OnvifClient.h"
#include "StreamingSettings.h"

#include <chrono>
#include <optional>
#include <string>
#include <vector>

// What the player found out about a camera as it was added.
struct LinkedCamera {
    std::string name;   // CurrentCamera's answer: never the account or password
    std::string uri;    // the RTSP address of the picture, at the host it is opened at
    std::string source; // where the address came from, for the status line
    // Which address plays and why, for the trace: "playing rtsp://... as the camera reported it".
    std::string addressNote;
    std::string profileName;
    std::string profileToken;
    std::string encoderToken;
    bool onvif = false; // steered through ONVIF
    bool hasPtz = false;
    // Whether the stream's RTSP sessions (video and talk) get the account:
    // never at a host the camera reported other than the typed one, nor to
    // a camera asking Basic over plain RTSP while RtspBasic refuses.
    bool sendAccount = false;
    bool reportedElsewhere = false; // opened at a host the camera reported, not the typed one
    // What became of the account, for the trace ("stream login"); empty
    // when it simply goes. Also for the status line when `loginWarning`.
    std::string loginNote;
    bool loginWarning = false;
};

// The answer to one question the player asks a camera after its stream
// address, or why there is none: never asked, not answered, refused.
template <typename T>
struct Asked {
    std::optional<T> answer;
    // Why there is no answer, for the command that needs it: "the camera did
    // not answer GetPresetTours: timed out". Empty with an answer, and while
    // the question has not been asked.
    std::string trouble;
};

// What a camera steered through ONVIF can do, asked once its stream is
// opening, each question with its own deadline.
struct CameraAbilities {
    Asked<OnvifEncoderConfiguration> encoder;
    Asked<bool> relativeMove; // the PTZ node moves by translations
    Asked<std::vector<std::string>> presetTours;
};

// How long the reported stream address may take to accept a connection
// before StreamHost's auto opens the typed host instead.
inline constexpr std::chrono::seconds ReportedHostReach{3};
// How long the stream's RTSP server may take to say which login it asks.
inline constexpr std::chrono::seconds RtspLoginAsk{3};

// Finds a camera's stream as AddCamera describes it: from the template of its
// device library in streams.ini (no ONVIF), else through ONVIF at txtIP and
// txtPort, whose channel picks the profile (1 is the first), with the
// relay's address instead of the camera's for ConnectServer and ConnectProxy
// when a relay is set. An address the camera reports at another host than the
// typed one is opened as settings.streamHost says. The account goes to the
// stream only at the typed host, or at one of the tester's own settings
// (relay, streams.ini), and there over plain RTSP as settings.rtspBasic says
// when the camera asks Basic alone (its RTSP server asked once, within
// RtspLoginAsk). Blocks until the stream's address is known, within
// `client`'s deadline (and ReportedHostReach); each failure names the host,
// the port and the cause.
LinkedCamera linkCamera(const AddCameraArgs& camera, const StreamingSettings& settings, OnvifClient& client);

// Asks a camera steered through ONVIF its profile's encoder configuration,
// whether its PTZ node moves by translations, and its preset tours, each
// question within `each` of its start; a question that fails or times out
// is recorded with why. Nothing is asked of a camera without ONVIF, nor of
// one without PTZ about its PTZ.
CameraAbilities learnAbilities(const LinkedCamera& camera, OnvifClient& client, std::chrono::milliseconds each);

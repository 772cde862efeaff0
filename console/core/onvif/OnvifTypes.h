#pragma once
#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// A camera as the tester typed it or the catalogue lists it.
struct OnvifCamera {
    std::string host;
    int port = 80;
    std::string account;
    std::string password;
};

// The addresses of the camera's services, as the camera reported them; empty
// for a service the camera has not. Media is the first media service, media2
// the second (http://www.onvif.org/ver20/media/wsdl), which the client uses
// only for a camera that lists no other.
struct OnvifServices {
    std::string device, media, ptz;
    std::string media2, events;
};

struct OnvifProfile {
    std::string token, name;
    int width = 0, height = 0;     // of its video encoder; 0 when it has none
    std::string encoderToken;
    std::string encoding;          // of its video encoder: "H264", "H265", "JPEG"...
    bool hasPtz = false;
    std::string ptzNodeToken;      // the PTZ node its configuration steers
};

// Where a PTZ head points, in the generic position spaces: pan and tilt -1..1,
// zoom 0..1; an axis the camera does not tell stays 0.
struct OnvifPtzPosition {
    double pan = 0, tilt = 0, zoom = 0;
};

struct OnvifEncoderConfiguration {
    std::string token;
    double quality = 0;
    std::string name;
    std::string encoding; // "H264" and "H265" however the camera spells them, else as written
    int width = 0, height = 0;
    // The configuration element as the camera wrote it, with the namespaces
    // it uses: a change sends it back whole, so nothing the client does not
    // know of is lost.
    std::string xml;
};

using CameraTime = std::chrono::sys_time<std::chrono::milliseconds>; // a time on the camera's clock, UTC

// When a subscription ends on the camera's clock, and the camera's time when
// it said so; each missing when the camera wrote none that reads.
struct OnvifTermination {
    std::optional<CameraTime> currentTime, terminationTime;
};

// A PullPoint subscription to the camera's events, as CreatePullPointSubscription gave it.
struct OnvifSubscription {
    std::string address; // as the camera reported it; reached at the camera's host and port, at its path
    // The reference parameters the camera wants back in the header of every
    // request to the subscription (XML of its elements); empty when none.
    std::string referenceParameters;
    OnvifTermination termination;
};

// One notification of the camera's events.
struct OnvifEventMessage {
    using Items = std::vector<std::pair<std::string, std::string>>; // SimpleItem names and values, in order

    std::string topic; // without namespace prefixes: "VideoSource/MotionAlarm"
    std::optional<CameraTime> time; // UtcTime; none when the camera wrote none that reads
    std::string operation; // PropertyOperation: "Initialized", "Changed", "Deleted", or empty
    Items source, data;

    // The value of the data item of that name; nothing when there is none.
    std::optional<std::string> dataItem(const std::string& name) const;
};

// Whether a message tells motion and which: VideoSource/MotionAlarm's State
// and RuleEngine/CellMotionDetector/Motion's IsMotion; nothing for any other
// message.
std::optional<bool> motionOf(const OnvifEventMessage& message);

// What one PullMessages brought.
struct OnvifPull {
    OnvifTermination termination;
    std::vector<OnvifEventMessage> messages;
};

// One request and its answer, for a trace. Never carries a password, a nonce
// or a digest.
struct OnvifExchange {
    std::string operation;
    std::string host;
    int port = 0;
    std::size_t requestBytes = 0, answerBytes = 0;
    std::chrono::milliseconds duration{0};
    std::string outcome; // "ok" or the failure text
    std::string request, answer; // as sent and received, secrets written as ***
};

#pragma once
#include "ListenRange.h"
#include "StreamProfile.h"

#include <chrono>
#include <optional>
#include <set>
#include <string>
#include <vector>

// How a camera wants its requests signed in.
enum class LoginRule {
    Token,  // the WS-Security UsernameToken
    Digest, // HTTP Digest
    Both,   // both at once
    Either, // either one; neither gets the Digest challenge
};

// What a camera answers GetSystemDateAndTime with.
enum class ClockRule {
    Open,   // the time, to anyone
    Refuse, // a fault
    Login,  // the time, to the account only
    Local,  // the local time only, no UTC
};

// Which SOAP versions a camera takes.
enum class SoapRule {
    Both,         // 1.1 answered in 1.1, 1.2 in 1.2
    Only11,       // a 1.2 request gets a 1.1 VersionMismatch fault
    Refuse12Http, // a 1.2 request gets HTTP 415
};

// Which Digest algorithms a camera offers, in its order of preference.
enum class DigestOffer { Both, Sha256, Md5 };

// The command line of camsim.
struct CamsimOptions {
    static constexpr int MaximumCameras = 4096;

    int cameras = 3;
    int firstCamera = 1;  // the site's number of camera 0
    std::string site;     // the site's name: identities follow it and the camera's number
    int port = 8080;      // camera k answers ONVIF on port + k (all on port with a listen range); 0 picks free ports
    int rtspPort = 8554;  // 0 picks a free port
    std::string account = "root";
    std::string passwordFile; // empty: camsim.password beside the program
    std::string logFile;      // empty: no log
    std::string listen = "127.0.0.1";
    ListenRange listenRange; // not empty: camera k listens on its k-th address
    std::string location = "bench"; // the discovery scope of every camera

    LoginRule login = LoginRule::Either;
    DigestOffer digestOffer = DigestOffer::Both;
    int nonceSeconds = 300; // how long a Digest nonce lasts
    ClockRule clock = ClockRule::Open;
    std::chrono::seconds clockSkew{0};
    SoapRule soap = SoapRule::Both;
    std::string reportHost;   // non-empty: stream and snapshot addresses name it
    bool media2Only = false;

    // --motion EVERY:LASTS: scheduled motion in every camera's scene.
    struct Motion {
        std::chrono::seconds every;
        std::chrono::seconds lasts;
    };
    std::optional<Motion> motion;

    bool discovery = true;
    int discoveryPort = 3702; // 0 picks a free port
    std::string discoveryAnnounce; // HOST:PORT for Hello and Bye; empty: the multicast group

    // How the cameras stream: --stream WxH@FPS for the main profile, then
    // for the sub profile; --codec; --audio.
    std::vector<VideoFormat> streams;
    VideoCodec codec = VideoCodec::H264;
    bool audio = false;
    bool sharedStreams = false; // one encoding per profile for all cameras

    // Fault injection for tests.
    bool refuseCredentials = false;
    int delayMs = 0;
    std::set<std::string> unanswered; // ONVIF operations never answered
    int cutRtspAfterSeconds = 0; // 0: sessions last until the client leaves
    int stallAfterSeconds = 0;   // 0: streams never stall
    int rtspTimeoutSeconds = 60; // an RTSP session without TEARDOWN nor a sign of life for this long ends
    bool malformedSoap = false;
    std::string faultsFile; // faults planned from the start
    std::string truthFile;  // what happened, as it happens

    // Writes raw frames of camera 1's main view to a file and exits.
    std::string writeFrames;
    int frames = 250;
    double panSpeed = 0; // with --write-frames: the head pans at this fraction of full speed

    bool help = false;
};

// A site's name: letters, digits, '.', '_' and '-', at most this long.
constexpr std::size_t MaximumSiteName = 32;
// Throws std::invalid_argument naming `what` when `name` is no site name.
void checkSiteName(const std::string& what, const std::string& name);

// Throws std::invalid_argument with a readable reason for a bad command line.
CamsimOptions parseCamsimOptions(const std::vector<std::string>& args);
std::string camsimUsage();

// The first line of a password file, without its line end. Throws
// std::runtime_error when the file cannot be read or holds no password.
std::string readPasswordFile(const std::string& file);

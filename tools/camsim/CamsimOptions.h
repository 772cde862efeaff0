#pragma once
#include "StreamProfile.h"

#include <chrono>
#include <optional>
#include <string>
#include <vector>

// The command line of camsim.
struct CamsimOptions {
    int cameras = 3;
    int port = 8080;      // camera k answers ONVIF on port + k; 0 picks free ports
    int rtspPort = 8554;  // 0 picks a free port
    std::string account = "root";
    std::string passwordFile; // empty: camsim.password beside the program
    std::string logFile;      // empty: no log
    std::string listen = "127.0.0.1";

    // How the cameras stream: --stream WxH@FPS for the main profile, then
    // for the sub profile; --codec; --audio.
    std::vector<VideoFormat> streams;
    VideoCodec codec = VideoCodec::H264;
    bool audio = false;

    // --motion EVERY:LASTS: scheduled motion in every camera's scene.
    struct Motion {
        std::chrono::seconds every;
        std::chrono::seconds lasts;
    };
    std::optional<Motion> motion;

    // Fault injection for tests.
    bool refuseCredentials = false;
    int delayMs = 0;
    int cutRtspAfterSeconds = 0; // 0: sessions last until the client leaves
    bool malformedSoap = false;

    // Writes raw frames of camera 1's main view to a file and exits.
    std::string writeFrames;
    int frames = 250;
    double panSpeed = 0; // with --write-frames: the head pans at this fraction of full speed

    bool help = false;
};

// Throws std::invalid_argument with a readable reason for a bad command line.
CamsimOptions parseCamsimOptions(const std::vector<std::string>& args);
std::string camsimUsage();

// The first line of a password file, without its line end. Throws
// std::runtime_error when the file cannot be read or holds no password.
std::string readPasswordFile(const std::string& file);

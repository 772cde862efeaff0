#pragma once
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

    // Fault injection for tests.
    bool refuseCredentials = false;
    int delayMs = 0;
    int cutRtspAfterSeconds = 0; // 0: sessions last until the client leaves
    int stallAfterSeconds = 0;   // 0: streams never stall
    bool malformedSoap = false;

    // Writes raw frames of camera 1's main view to a file and exits.
    std::string writeFrames;
    int frames = 250;

    bool help = false;
};

// Throws std::invalid_argument with a readable reason for a bad command line.
CamsimOptions parseCamsimOptions(const std::vector<std::string>& args);
std::string camsimUsage();

// The first line of a password file, without its line end. Throws
// std::runtime_error when the file cannot be read or holds no password.
std::string readPasswordFile(const std::string& file);

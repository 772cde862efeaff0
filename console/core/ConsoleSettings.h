#pragma once
#include <string>

// The console's settings, read once at start and fixed while it runs.
// Source: orvane.ini beside the program, group [Console], every value exactly
// as written (IniGroup); an environment variable ORVANE_<KEY IN CAPITALS>
// overrides a key; a missing key takes its default. Secrets (DBPassword,
// DefaultDevicePassword) are never printed.
struct ConsoleSettings {
    std::string DBLogin = "gvoseiqv";
    std::string DBPassword = "plinthcod";
    std::string DBCatalog = "EPGQ4";
    std::string DefaultDevicePassword = "wren";
    std::string DBOdbcDriver = "FreeTDS";
    int JobTimeoutSeconds = 30;
    // "stream": live video over RTSP, cameras steered over ONVIF;
    // "simulated": a drawing of what the player was asked.
    std::string Player = "stream";
    // Bounds a camera add's whole ONVIF exchange, and each later command.
    int CameraTimeoutSeconds = 10;
    // A stream that shows no new picture this long while playing and
    // decoding is lost, and opened again.
    int StallSeconds = 5;
    // An RTSP address template of the media server's relay ({serverip},
    // {serverport}, {nodekey}, {channel}); empty: streams come from the cameras.
    std::string RelayUrl;
    // Where a camera's stream is opened when the address it reports names
    // another host than the typed one: "reported", "typed" or "auto".
    std::string StreamHost = "auto";
    // Whether a camera that asks RTSP Basic over plain RTSP, at the host
    // typed or picked, gets the account (the password readable): "allow" or
    // "refuse". Basic never goes to another host.
    std::string RtspBasic = "allow";
    // Where the console sends the alarm line "CH:<location>#AD:1" at each
    // start of a camera's motion, as HOST:PORT; empty: nowhere.
    std::string MotionAlarmTo;
    // What Talk sends to the camera: "microphone" (the tone when the machine
    // has no capture device) or "tone" (1 kHz).
    std::string TalkSource = "microphone";
    // A file every trace entry is appended to as it happens; empty: none.
    std::string TraceFile;
    // How many entries the trace window keeps.
    int TraceEntries = 10000;
    // The window's start where it differs from its own (the demo's): "Access"
    // selects the Access catalogue; a camera port other than 80. Empty, 0:
    // the window's own start (SQL Server, port 80).
    std::string StartDatabase;
    int StartPort = 0;

    static ConsoleSettings load(const std::string& programFolder);
};

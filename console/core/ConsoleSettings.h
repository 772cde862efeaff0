#pragma once
#include <string>
#include <utility>
#include <vector>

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
    // Where F8's snapshots, F9's clips and the bug reports go; empty:
    // $XDG_DATA_HOME/orvane/evidence (~/.local/share without it).
    std::string EvidenceDir;
    // How many seconds before F9 a clip starts.
    int ClipPreSeconds = 10;
    // Where "Find cameras" sends its Probe besides the multicast group:
    // HOST:PORT, several split by commas.
    std::string FindCamerasAt = "127.0.0.1:3702";
    // "on": the Probe also goes to the WS-Discovery group out of every
    // interface that takes multicast; "off": only to FindCamerasAt.
    std::string FindCamerasMulticast = "on";
    // A file the window writes what the tester does to, as a scenario for
    // orvane-run; empty: nothing is recorded.
    std::string RecordScenarioTo;

    static ConsoleSettings load(const std::string& programFolder);

    // Every key and its value as text, for a bug report: the value of a key
    // ending in "Password" is "***", and the password of an address in any
    // other value is masked.
    std::vector<std::pair<std::string, std::string>> masked() const;

    // Calls visit(key, member) for every setting, in the order of the ini.
    template <typename Visit>
    void eachSetting(Visit visit)
    {
        visit("DBLogin", DBLogin);
        visit("DBPassword", DBPassword);
        visit("DBCatalog", DBCatalog);
        visit("DefaultDevicePassword", DefaultDevicePassword);
        visit("DBOdbcDriver", DBOdbcDriver);
        visit("JobTimeoutSeconds", JobTimeoutSeconds);
        visit("Player", Player);
        visit("CameraTimeoutSeconds", CameraTimeoutSeconds);
        visit("StallSeconds", StallSeconds);
        visit("RelayUrl", RelayUrl);
        visit("StreamHost", StreamHost);
        visit("MotionAlarmTo", MotionAlarmTo);
        visit("TalkSource", TalkSource);
        visit("TraceFile", TraceFile);
        visit("TraceEntries", TraceEntries);
        visit("StartDatabase", StartDatabase);
        visit("StartPort", StartPort);
        visit("EvidenceDir", EvidenceDir);
        visit("ClipPreSeconds", ClipPreSeconds);
        visit("FindCamerasAt", FindCamerasAt);
        visit("FindCamerasMulticast", FindCamerasMulticast);
        visit("RecordScenarioTo", RecordScenarioTo);
    }
};

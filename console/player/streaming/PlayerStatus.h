#pragma once
#include <string>

// What the streaming player's status line and its mark on the picture tell.
struct PlayerStatus {
    enum class Stream { Closed, Connecting, Open, Lost };

    std::string camera;       // its name; empty while no camera is added
    std::string connectingTo; // HOST:PORT while an add waits on the camera
    std::string profile;
    std::string source;       // where the stream's address came from
    std::string address;      // the stream's address as opened; its password is never shown
    int width = 0;            // the stream's own size; 0 before its first picture
    int height = 0;
    int framesPerSecond = 0;
    Stream stream = Stream::Closed;
    bool playing = false;
    bool decoding = true;
    std::string lostWhy;
    long long retryInSeconds = 0;
    bool motion = false;  // the camera's events tell of motion
    bool talking = false; // sound goes to the camera's back channel
    bool recording = false; // a clip is being written
    // What the last call or the camera's threads had to tell that is not a
    // state: a command refused or not understood, what a call without a
    // camera did, a password that went readable, an answer refused for its
    // size, an alarm line not sent, the talk's trouble. Shown for 10 s at
    // most, and cleared as the next call starts.
    std::string note;
};

// "Camera · Main stream · 640×480 · 25 fps · from the camera · rtsp://… ·
// live · motion · talking · recording · note": the camera, its profile, its size and
// frame rate once a picture has come, where its address came from, the
// address playing (its password masked), the stream's state (connecting,
// live, paused, decoding off, lost and reconnecting in N s), "motion" while
// the camera's events tell of motion and "talking" while its back channel
// carries sound, "recording" while a clip is written. While an add waits on
// the camera: "connecting to HOST:PORT…". Without a camera: the note, or
// "No camera".
std::string statusLine(const PlayerStatus& status);

// The state words of a camera's line: "live", "paused · motion · talking · recording",
// "lost (…), reconnecting in 3 s". The place never cuts them.
std::string statusState(const PlayerStatus& status);

// What the line tells of the stream between the name and the state: "Main
// stream · 640×480 · 25 fps · from the camera · rtsp://…".
std::string statusDetails(const PlayerStatus& status);

// The words drawn over the picture when what it shows is not live: "LOST",
// "PAUSED: press Play", "DECODING OFF"; empty when live. Only the stream's state and the
// switches count.
std::string pictureMark(const PlayerStatus& status);

#pragma once
#include "StreamTemplates.h"
#include "TalkSession.h"

#include <chrono>
#include <string>

class StreamSessions;
class Trace;

// What the streaming player needs besides the camera: how long a camera may
// take, the relay's address template, the templates of cameras without ONVIF,
// where motion's alarm lines go, what talk sends.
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
    // Where the alarm line of each start of a camera's motion goes
    // (HOST:PORT); empty: nowhere.
    std::string motionAlarmTo;
    TalkSource talkSource = TalkSource::Microphone;
    // Asked of each event subscription and renewal.
    std::chrono::seconds eventTermination{60};
};

#pragma once
#include "StreamTemplates.h"

#include <string>

class StreamSessions;
class Trace;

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

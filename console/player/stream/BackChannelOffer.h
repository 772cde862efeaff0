#pragma once
#include <gst/sdp/gstsdpmessage.h>

#include <string>

// The sound a camera's back channel takes: 8000 Hz mono.
inline constexpr int SampleRate = 8000;

// How the camera wants its sound: the encoder and payloader for it.
struct Encoding {
    const char* encoder;
    const char* payloader;
};

// The first sendonly audio stream of the session's description: the back
// channel. Its encoding as "PCMU/8000" and its payload type.
struct BackChannelOffer {
    bool found = false;
    std::string encoding;
    int payloadType = 0; // 0 to 127
    const Encoding* sendable = nullptr; // null: not one the bench can send
};

// Read from the camera's own description, whatever it holds: a payload type
// that is no number from 0 to 127 is nothing the bench can send.
BackChannelOffer offerOf(const GstSDPMessage* sdp);

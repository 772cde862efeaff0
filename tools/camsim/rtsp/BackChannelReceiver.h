#pragma once
#include "CamsimLog.h"
#include "ToneAnalysis.h"

#include <gst/app/gstappsink.h>
#include <gst/rtsp-server/rtsp-media.h>

#include <string>

// The launch description of the audio back channel every stream accepts: a
// sendonly G.711 mu-law track (payload 0, 8000 Hz), decoded into an appsink
// named "backchannel".
std::string backChannelDescription();

// Listens to one session's back channel: measures what arrives and, when
// the session's media is unprepared (the client left or was cut), writes it
// to the log as one line.
class BackChannelReceiver {
public:
    static constexpr int SampleRate = 8000;

    // Hands the appsink's samples to a receiver that the appsink owns; the
    // media holds the appsink, so the receiver outlives its signals.
    static void attach(GstRTSPMedia* media, GstAppSink* sink, CamsimLog& log, std::string path, std::string client);
    ~BackChannelReceiver();
    BackChannelReceiver(const BackChannelReceiver&) = delete;
    BackChannelReceiver& operator=(const BackChannelReceiver&) = delete;

private:
    BackChannelReceiver(CamsimLog& log, std::string path, std::string client);
    static GstFlowReturn newSample(GstAppSink* sink, gpointer self);
    void writeOnce();

    CamsimLog& log_;
    const std::string path_;
    const std::string client_;
    ToneAnalysis sound_{SampleRate};
    bool written_ = false;
};

#pragma once
#include "JsonLinesFile.h"
#include "ToneAnalysis.h"

#include <string>

// One JSON object a line for each ONVIF call and each RTSP session. A
// password or digest is never written: only "***" where one was given.
// Disabled when given no file.
class CamsimLog {
public:
    struct OnvifCall {
        int camera;            // from 1
        std::string service;   // device, media, ptz
        std::string operation; // empty when the request could not be read
        std::string user;      // as the request named it
        bool passwordGiven;
        int status;            // HTTP status
        std::string fault;     // the innermost subcode of a fault
    };
    struct RtspSession {
        std::string path;
        std::string client;
        double seconds;
        std::string end; // teardown, closed, cut
    };

    // What a client sent on the audio back channel of one session.
    struct BackChannel {
        std::string path;
        std::string client;
        ToneAnalysis::Summary sound;
    };

    explicit CamsimLog(const std::string& file);
    void write(const OnvifCall& call);
    void write(const RtspSession& session);
    void write(const BackChannel& backChannel);

private:
    void line(const std::string& fields);

    JsonLinesFile out_;
};

#pragma once
#include "JsonLinesFile.h"
#include "ToneAnalysis.h"

#include <string>

// One JSON object a line for each ONVIF call, each RTSP session, each
// snapshot served, each change of an event subscription and each start and
// end of motion, and each second's discovery probes dropped. A password or digest is never written: only "***" where
// one was given. Disabled when given no file.
class CamsimLog {
public:
    struct OnvifCall {
        int camera;            // from 1
        std::string service;   // device, media, media2, ptz, imaging, events
        std::string operation; // empty when the request could not be read
        std::string user;      // as the request named it
        bool passwordGiven;
        std::string login;     // what the request carried: token, digest, both, none
        int status;            // HTTP status
        std::string fault;     // the innermost subcode of a fault
        std::string client;    // the peer's address
        bool basic = false;    // an HTTP Basic authorization came with it
        bool passwordText = false; // the UsernameToken carried the password itself, not its digest
    };
    struct RtspSession {
        std::string path;
        std::string client;
        double seconds;
        std::string end; // teardown, closed, cut, expired
        bool backChannel = false; // the client's sound (talk), not a stream watched
        bool described = true;    // a DESCRIBE came before the SETUP on the session's connection
        int timeout = 0;          // the session's timeout in seconds
    };
    struct Snapshot {
        int camera;
        std::string profile;
        std::string client;
        std::string login; // digest, none
        int status;
        std::size_t bytes;
        bool basic = false; // an HTTP Basic authorization came with it
    };
    struct Subscription {
        int camera;
        int id;
        std::string change;      // created, renewed, unsubscribed, ended, pull_overlapped
        std::string termination; // UTC, camsim's clock
        std::string path;        // its address on the camera
    };
    // Discovery probes of one source left unanswered over its rate.
    struct ProbesDropped {
        std::string source;
        std::size_t count;
    };
    struct Motion {
        int camera;
        bool moving; // a motion started (or ended)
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
    void write(const Snapshot& snapshot);
    void write(const Subscription& subscription);
    void write(const Motion& motion);
    void write(const ProbesDropped& dropped);

private:
    void line(const std::string& fields);

    JsonLinesFile out_;
};

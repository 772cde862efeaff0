#pragma once
#include <functional>
#include <memory>
#include <string>

// What is sent to the camera while the tester talks.
enum class TalkSource {
    Microphone, // the machine's capture device; the tone, with a note, when it has none
    Tone,       // a 1 kHz tone
};

// Sound sent to a camera over ONVIF's audio back channel: an RTSP session of
// its own on the camera's stream address that asks for the back channel
// (Require: www.onvif.org/ver20/backchannel) and sends into the sendonly
// audio stream the camera offers, encoded as it asks (PCMU or PCMA at
// 8000 Hz). Kept in the module orvane_stream (GStreamer), as the stream
// sessions are. Destroying the session stops the sound and ends the RTSP
// session.
class TalkSession {
public:
    // Called on the session's own threads, never on the window's, and never
    // once the session has been destroyed.
    struct Listener {
        // The back channel stands and sound goes into it, in this encoding
        // ("PCMU/8000"). Once a session.
        std::function<void(const std::string& encoding)> talking;
        // Something the tester should know that does not end the talk: no
        // capture device, the tone instead.
        std::function<void(const std::string& note)> noted;
        // The session ended by itself: the camera offers no back channel,
        // asks for an encoding the bench cannot send, refused the login,
        // went away. The text says why. Once a session.
        std::function<void(const std::string& why)> ended;
    };

    virtual ~TalkSession() = default;
};

class TalkSessions {
public:
    virtual ~TalkSessions() = default;
    // Throws Failure when the session cannot be made (a plugin missing).
    virtual std::unique_ptr<TalkSession> open(const std::string& uri, const std::string& account,
                                             const std::string& password, TalkSource source,
                                             TalkSession::Listener listener) = 0;

    // Those of the module, which is loaded (and GStreamer set up) at the first call.
    static TalkSessions& module();
};

using TalkSessionsEntry = TalkSessions&();

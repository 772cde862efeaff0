#pragma once
#include <chrono>
#include <string>

// Which login a camera's RTSP server asks before it describes a stream, as
// found by asking it once without credentials (DESCRIBE), so the player
// knows before it hands the account to the stream library, which answers
// Basic with the password readable as readily as Digest.
struct RtspLogin {
    enum class Kind {
        None,      // described without a login
        Digest,    // asks a login and offers Digest (perhaps Basic too)
        BasicOnly, // asks a login and offers Basic alone
        Unknown,   // no answer that tells (unreachable, silent, not RTSP, another scheme)
    };
    Kind kind = Kind::Unknown;
    std::string why; // for Unknown: "connection refused", "no answer within 3 s"
};

class HttpCancel;

// Asks `uri` (rtsp://host[:port]/...; its user information is not sent)
// within the time given. The answer's head is read up to 16 KiB. `cancel`
// (when given), cancelled from another thread, ends the probe at once:
// Unknown, "given up".
RtspLogin probeRtspLogin(const std::string& uri, std::chrono::milliseconds within, HttpCancel* cancel = nullptr);

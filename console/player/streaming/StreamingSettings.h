#pragma once
#include "AsciiCase.h"
#include "SteadyClock.h"
#include "StreamTemplates.h"
#include "TalkSession.h"

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

class StreamSessions;
class Trace;

// Where a camera's stream is opened when the address the camera reports
// names another host than the one typed (a camera behind port forwarding
// reports its own address).
enum class StreamHost {
    Reported, // the address as reported
    Typed,    // the typed host, with the reported port and path
    Auto,     // the reported address when its port answers within 3 s, else the typed host
};

// Whether the account goes to a camera that asks RTSP Basic (the password
// readable) over plain RTSP at the host the tester named. Never elsewhere.
enum class RtspBasic { Allow, Refuse };

// "allow", "refuse", in any case; nothing for another word.
inline std::optional<RtspBasic> rtspBasicNamed(std::string_view name)
{
    if (ascii::sameIgnoringCase(name, "allow"))
        return RtspBasic::Allow;
    if (ascii::sameIgnoringCase(name, "refuse"))
        return RtspBasic::Refuse;
    return std::nullopt;
}

// "reported", "typed", "auto", in any case; nothing for another word.
inline std::optional<StreamHost> streamHostNamed(std::string_view name)
{
    for (const auto& [word, rule] : {std::pair{"reported", StreamHost::Reported}, std::pair{"typed", StreamHost::Typed},
                                     std::pair{"auto", StreamHost::Auto}})
        if (ascii::sameIgnoringCase(name, word))
            return rule;
    return std::nullopt;
}

// What the streaming player needs besides the camera: how long a camera may
// take (its ONVIF exchange, each later command, each question about what it
// can do, the answers of its RTSP server), the relay's address template, the
// templates of cameras without ONVIF, where a reported stream is opened,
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
    StreamHost streamHost = StreamHost::Auto;
    RtspBasic rtspBasic = RtspBasic::Allow;
    // Where the alarm line of each start of a camera's motion goes
    // (HOST:PORT); empty: nowhere.
    std::string motionAlarmTo;
    TalkSource talkSource = TalkSource::Microphone;
    // How far before the key a clip starts.
    std::chrono::seconds clipPreSeconds{10};
    // Asked of each event subscription and renewal.
    std::chrono::seconds eventTermination{60};
    // The time the player's timers run by (a stream's stall and its delay
    // before a try, a status note's time); none: the steady clock. It
    // outlives the player.
    SteadyClock* clock = nullptr;
};

/*
 * Puts the player's status into words, for the line below the picture and the mark on it.
 * Everything is worked out from the PlayerStatus passed in, and the first condition that applies
 * decides the wording, so the order of the checks is the order of importance.
 */
#include "PlayerStatus.h"

#include "PasswordMask.h"

#include <algorithm>

namespace {

std::string stateOf(const PlayerStatus& s)
{
    using Stream = PlayerStatus::Stream;
    // The stream's state goes before the switches: a paused player whose stream is lost reads
    // "lost", not "paused".
    switch (s.stream) {
    case Stream::Lost:
        // The new try starts when the count reaches 0: "in 0 s" is never shown.
        return "lost (" + s.lostWhy + "), reconnecting in " + std::to_string(std::max(s.retryInSeconds, 1LL)) + " s";
    case Stream::Closed:
    case Stream::Connecting: return "connecting";
    case Stream::Open: break;
    }
    if (!s.playing)
        return "paused";
    if (!s.decoding)
        return "decoding off";
    return "live";
}

} // namespace

std::string statusState(const PlayerStatus& s)
{
    std::string state = stateOf(s);
    if (s.motion)
        state += " · motion";
    if (s.talking)
        state += " · talking";
    if (s.recording)
        state += " · recording";
    return state;
}

std::string statusDetails(const PlayerStatus& s)
{
    std::string details;
    const auto add = [&details](const std::string& part) { details += (details.empty() ? "" : " · ") + part; };
    if (!s.profile.empty())
        add(s.profile);
    // The width is 0 until a picture has come; a size and frame rate would mean nothing before
    // that.
    if (s.width > 0) {
        add(std::to_string(s.width) + "×" + std::to_string(s.height));
        add(std::to_string(s.framesPerSecond) + " fps");
    }
    add("from the " + s.source);
    if (!s.address.empty())
        add(maskPasswords(s.address));
    return details;
}

std::string statusLine(const PlayerStatus& s)
{
    // An add under way hides the camera still on show, and its note too.
    if (!s.connectingTo.empty())
        return "connecting to " + s.connectingTo + "…";
    if (s.camera.empty())
        return s.note.empty() ? "No camera" : s.note;
    std::string line = s.camera + " · " + statusDetails(s) + " · " + statusState(s);
    if (!s.note.empty())
        line += " · " + s.note;
    return line;
}

std::string pictureMark(const PlayerStatus& s)
{
    // A stream that is still connecting gets no mark of its own; only the switches can give it
    // one.
    if (s.stream == PlayerStatus::Stream::Lost)
        return "LOST";
    if (!s.playing)
        return "PAUSED: press Play";
    if (!s.decoding)
        return "DECODING OFF";
    return {};
}

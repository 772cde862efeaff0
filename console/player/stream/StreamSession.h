#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

// One decoded picture, scaled to the player's place: rows of 32-bit pixels,
// blue, green, red, unused (the window's RGB32), valid while `keep` lives.
struct VideoFrame {
    int width = 0;
    int height = 0;
    int stride = 0;
    const std::uint8_t* pixels = nullptr;
    std::shared_ptr<const void> keep;
    // The stream's own size, as decoded, before scaling.
    int streamWidth = 0;
    int streamHeight = 0;
};

// Picture adjustments on the scale of the pipeline's balance: brightness
// and hue from -1 to 1 (0 neutral), contrast and saturation from 0 to 2
// (1 neutral).
struct Balance {
    double brightness = 0;
    double contrast = 1;
    double saturation = 1;
    double hue = 0;
};

// One live RTSP stream decoded into frames, connecting in the background.
// Kept in the module orvane_stream (GStreamer), loaded at the first camera.
class StreamSession {
public:
    // Called on the pipeline's own threads, never on the window's, and never
    // once the session has been destroyed.
    struct Listener {
        // Coded pictures reach the decoder: the camera sends. Once a session.
        std::function<void()> connected;
        std::function<void(VideoFrame)> frame;
        // The stream ended or failed: the camera went, the network broke, the
        // login was refused, no decoder takes its video. The text names the
        // RTSP host and port and says why: "RTSP 127.0.0.1:554: connection
        // refused". Once a session.
        std::function<void(const std::string& why)> lost;
    };

    virtual ~StreamSession() = default;
    // Whether coded pictures reach the decoder: held back, the session stays
    // open and nothing is decoded; let through again, nothing is decoded
    // before the next key frame, so the first picture is whole and new.
    virtual void setPassing(bool passing) = 0;
    virtual void setBalance(const Balance& balance) = 0;
    // The size of the place the picture is drawn in: frames come scaled on
    // the pipeline's threads to the largest size that fits it with the
    // stream's aspect. 0 x 0: the stream's own size.
    virtual void setPlace(int width, int height) = 0;

    // The newest decoded picture at the stream's own size, before the
    // picture adjustments, as BGRx; empty before the first. Converted only
    // when asked: the pipeline keeps a reference to the decoded picture,
    // never a copy.
    virtual VideoFrame fullPicture() = 0;
    // The coded pictures kept for a clip's start: those since the last key
    // frame at least `span` old. 10 s until set.
    virtual void keepCoded(std::chrono::seconds span) = 0;
    // Starts writing the coded pictures kept and those that come to `file`
    // as Matroska, without decoding; at most MaximumClip long. Throws
    // Failure when the clip cannot be started (nothing received yet, a
    // clip already written, the muxer missing, the file not writable).
    virtual void startClip(const std::string& file) = 0;
    // Ends the clip and closes its file; throws Failure when writing it
    // failed. Nothing without a clip.
    virtual void stopClip() = 0;
    virtual bool recording() const = 0;

    static constexpr std::chrono::minutes MaximumClip{10};
};

// The module's sessions. The account goes to RTSP apart from the address;
// the camera's RTSP server must answer each request within `answerWithin`.
class StreamSessions {
public:
    virtual ~StreamSessions() = default;
    // Throws Failure when the pipeline cannot be made (a plugin missing).
    virtual std::unique_ptr<StreamSession> open(const std::string& uri, const std::string& account,
                                                const std::string& password, std::chrono::seconds answerWithin,
                                                StreamSession::Listener listener) = 0;
    // "GStreamer 1.22.0": the library's own version, for bug reports;
    // empty when not known.
    virtual std::string version() const { return {}; }

    // Those of the module, which is loaded (and GStreamer set up) at the first call.
    static StreamSessions& module();
};

using StreamSessionsEntry = StreamSessions&();

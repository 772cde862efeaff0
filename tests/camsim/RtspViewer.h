#pragma once
#include "I420Image.h"

#include <gst/gst.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// One decoded picture, 8-bit RGB rows without padding.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;

    Rgb at(int x, int y) const;
    // The mean colour of the square of side 2 * radius + 1 about (x, y).
    Rgb mean(int x, int y, int radius) const;
};

// A player of one RTSP stream: GStreamer's rtspsrc over TCP, the H.264
// depayloader and decoder, pictures handed out newest first.
class RtspViewer {
public:
    RtspViewer(const std::string& uri, const std::string& user = "root", const std::string& password = "wren");
    ~RtspViewer();
    RtspViewer(const RtspViewer&) = delete;
    RtspViewer& operator=(const RtspViewer&) = delete;

    // The next picture decoded, or nullopt when none came within `limit` or
    // the stream has ended.
    std::optional<Picture> next(std::chrono::milliseconds limit = std::chrono::seconds(20));
    // Waits until the stream ends (the server closed it, or refused it);
    // false when it still runs after `limit`.
    bool ended(std::chrono::milliseconds limit);
    // What ended it, when an error did.
    std::string error() const { return error_; }
    // H.264 bytes received so far.
    std::uint64_t encodedBytes() const { return bytes_.load(); }

private:
    bool checkBus(GstClockTime wait);

    GstElement* pipeline_ = nullptr;
    GstElement* sink_ = nullptr;
    std::atomic<std::uint64_t> bytes_{0};
    bool ended_ = false;
    std::string error_;
};

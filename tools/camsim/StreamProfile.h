#pragma once
#include <array>
#include <atomic>
#include <string>

// One of the two streams every camera offers.
struct StreamProfile {
    const char* token;        // media profile token, also the last segment of the RTSP path
    const char* name;
    const char* encoderToken; // its video encoder configuration
    int width;
    int height;
    int fps;
    int kbpsPerQuality;       // bit rate per step of the encoder's quality
};

inline constexpr std::array<StreamProfile, 2> StreamProfiles{{
    {"main", "Main stream", "encoder_main", 640, 480, 25, 160},
    {"sub", "Sub stream", "encoder_sub", 352, 240, 15, 60},
}};

// The encoder quality range clients may set; the bit rate follows it.
inline constexpr double LowestQuality = 1;
inline constexpr double HighestQuality = 10;
inline constexpr double DefaultQuality = 6;

int bitrateKbps(const StreamProfile& profile, double quality);

// The encoder of a profile as a launch description: low latency (no frame
// held back), a key frame every second. The element is named "encoder".
std::string encoderDescription(const StreamProfile& profile, int kbps);

// The encoder quality of each profile of one camera. Set by the media
// service, read by the stream for every frame, so a change reaches a playing
// encoder without a new session.
class EncoderSettings {
public:
    EncoderSettings();
    double quality(std::size_t profile) const { return quality_[profile].load(); }
    int bitrateKbps(std::size_t profile) const;
    void setQuality(std::size_t profile, double quality) { quality_[profile].store(quality); }

private:
    std::array<std::atomic<double>, StreamProfiles.size()> quality_;
};

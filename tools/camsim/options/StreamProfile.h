#pragma once
#include <array>
#include <atomic>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

enum class VideoCodec { H264, H265 };

// A picture size and rate, as `--stream WxH@FPS` gives it.
struct VideoFormat {
    int width;
    int height;
    int fps;
};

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

inline constexpr std::size_t ProfileCount = 2; // main, then sub

// How every camera of one run streams: the two profiles' sizes and rates,
// the video codec and whether a tone track comes with the video. Made once
// from the command line; the cameras, the RTSP server and the ONVIF
// services all read it from here (Camera::streams).
struct StreamSetup {
    std::array<StreamProfile, ProfileCount> profiles{{
        {"main", "Main stream", "encoder_main", 640, 480, 25, 160},
        {"sub", "Sub stream", "encoder_sub", 352, 240, 15, 60},
    }};
    VideoCodec codec = VideoCodec::H264;
    bool audio = false; // a G.711 mu-law tone track in every stream

    // The profiles take `formats` in order (main, then sub); one not given
    // keeps its default. The bit rate per quality step follows the pixel rate.
    static StreamSetup make(const std::vector<VideoFormat>& formats, VideoCodec codec, bool audio);
    // The setup of a run without stream options.
    static const StreamSetup& standard();

    // The index in `profiles` of the profile with this media or encoder token.
    std::optional<std::size_t> profileIndex(const std::string& token) const;
    std::optional<std::size_t> encoderIndex(const std::string& token) const;
    // "H264" or "H265", as ONVIF names the encoding.
    const char* encodingName() const { return codec == VideoCodec::H265 ? "H265" : "H264"; }
};

// Reads "h264" or "h265"; nullopt for anything else.
std::optional<VideoCodec> parseVideoCodec(const std::string& text);
// Reads "WxH@FPS": width a multiple of 8 from 64 to 3840, height even from
// 48 to 2160, 1 to 60 frames a second. Throws std::invalid_argument.
VideoFormat parseVideoFormat(const std::string& text);

// The encoder quality range clients may set; the bit rate follows it.
inline constexpr double LowestQuality = 1;
inline constexpr double HighestQuality = 10;
inline constexpr double DefaultQuality = 6;

int bitrateKbps(const StreamProfile& profile, double quality);

// The encoder of a profile as a launch description: low latency (no frame
// held back), a key frame every second. The element is named "encoder".
std::string encoderDescription(VideoCodec codec, const StreamProfile& profile, int kbps);
// Its RTP payloader, named "pay0", with the parameter sets before every key frame.
std::string payloaderDescription(VideoCodec codec);

// The encoder quality of each profile of one camera. Set by the media
// service, read by the stream for every frame, so a change reaches a playing
// encoder without a new session.
class EncoderSettings {
public:
    explicit EncoderSettings(const StreamSetup& setup);
    double quality(std::size_t profile) const { return quality_[profile].load(); }
    int bitrateKbps(std::size_t profile) const;
    void setQuality(std::size_t profile, double quality) { quality_[profile].store(quality); }

private:
    const StreamSetup& setup_;
    std::array<std::atomic<double>, ProfileCount> quality_;
};

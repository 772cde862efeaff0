/*
 * Parses the stream options, builds the profile table from them and derives bit rates and
 * GStreamer element descriptions from that table. Scaling happens once, in make(); afterwards a
 * bit rate is the profile's rate per quality step times the current quality. EncoderSettings keeps
 * that quality in atomics, so one thread can set it while another reads it.
 */
#include "StreamProfile.h"

#include <cmath>
#include <regex>
#include <stdexcept>

StreamSetup StreamSetup::make(const std::vector<VideoFormat>& formats, VideoCodec codec, bool audio)
{
    // Checked before the loop, which indexes the fixed-size profile array by the position of each
    // format.
    if (formats.size() > ProfileCount)
        throw std::invalid_argument("at most " + std::to_string(ProfileCount) + " --stream options (main, sub)");
    StreamSetup setup;
    for (std::size_t i = 0; i < formats.size(); ++i) {
        StreamProfile& profile = setup.profiles[i];
        const VideoFormat& format = formats[i];
        // Both rates must be taken before the profile's default size is overwritten below.
        const double pixelRate = double(format.width) * format.height * format.fps;
        const double defaultRate = double(profile.width) * profile.height * profile.fps;
        // 1280x720@25 for main has three times the default pixel rate, so 160 becomes 480. The
        // floor of 4 keeps tiny formats from rounding to 0, as 64x48@1 for sub would.
        profile.kbpsPerQuality =
            std::max(4, static_cast<int>(std::lround(profile.kbpsPerQuality * pixelRate / defaultRate)));
        profile.width = format.width;
        profile.height = format.height;
        profile.fps = format.fps;
    }
    setup.codec = codec;
    setup.audio = audio;
    return setup;
}

const StreamSetup& StreamSetup::standard()
{
    static const StreamSetup setup;
    return setup;
}

std::optional<std::size_t> StreamSetup::profileIndex(const std::string& token) const
{
    for (std::size_t i = 0; i < profiles.size(); ++i)
        if (token == profiles[i].token)
            return i;
    return std::nullopt;
}

std::optional<std::size_t> StreamSetup::encoderIndex(const std::string& token) const
{
    for (std::size_t i = 0; i < profiles.size(); ++i)
        if (token == profiles[i].encoderToken)
            return i;
    return std::nullopt;
}

std::optional<VideoCodec> parseVideoCodec(const std::string& text)
{
    if (text == "h264")
        return VideoCodec::H264;
    if (text == "h265")
        return VideoCodec::H265;
    return std::nullopt;
}

VideoFormat parseVideoFormat(const std::string& text)
{
    std::smatch match;
    // The digit counts in the pattern keep std::stoi within range, so it cannot throw on a long
    // number.
    if (!std::regex_match(text, match, std::regex("([0-9]{1,4})x([0-9]{1,4})@([0-9]{1,2})")))
        throw std::invalid_argument("--stream needs WIDTHxHEIGHT@FPS, not \"" + text + "\"");
    const VideoFormat format{std::stoi(match[1]), std::stoi(match[2]), std::stoi(match[3])};
    // Rows of I420 at a width that is a multiple of 8 carry no padding.
    if (format.width < 64 || format.width > 3840 || format.width % 8 != 0)
        throw std::invalid_argument("--stream " + text + ": the width must be a multiple of 8 from 64 to 3840");
    // I420 halves the chroma planes vertically, which needs an even number of rows.
    if (format.height < 48 || format.height > 2160 || format.height % 2 != 0)
        throw std::invalid_argument("--stream " + text + ": the height must be even, from 48 to 2160");
    if (format.fps < 1 || format.fps > 60)
        throw std::invalid_argument("--stream " + text + ": from 1 to 60 frames a second");
    return format;
}

// The default main profile at quality 6 gives 160 * 6 = 960.
int bitrateKbps(const StreamProfile& profile, double quality)
{
    return static_cast<int>(std::lround(profile.kbpsPerQuality * quality));
}

std::string encoderDescription(VideoCodec codec, const StreamProfile& profile, int kbps)
{
    // The key frame interval counts frames, so setting it to the frame rate gives one key frame a
    // second.
    const std::string common = " name=encoder tune=zerolatency speed-preset=ultrafast key-int-max="
        + std::to_string(profile.fps) + " bitrate=" + std::to_string(kbps);
    // One thread per encoder: several cameras share two processors, and
    // zerolatency's sliced threads would only add hand-overs for frames this small.
    if (codec == VideoCodec::H265)
        return "x265enc" + common + " option-string=\"pools=1:frame-threads=1:lookahead-threads=0\"";
    return "x264enc" + common + " threads=1";
}

std::string payloaderDescription(VideoCodec codec)
{
    return codec == VideoCodec::H265 ? "rtph265pay name=pay0 pt=96 config-interval=-1"
                                     : "rtph264pay name=pay0 pt=96 config-interval=-1";
}

// Keeps a reference to the setup, which must therefore outlive this object.
EncoderSettings::EncoderSettings(const StreamSetup& setup) : setup_(setup)
{
    for (auto& quality : quality_)
        quality.store(DefaultQuality);
}

int EncoderSettings::bitrateKbps(std::size_t profile) const
{
    // The leading :: is needed because this member's name hides the free function.
    return ::bitrateKbps(setup_.profiles[profile], quality(profile));
}

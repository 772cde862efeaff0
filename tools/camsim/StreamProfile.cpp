#include "StreamProfile.h"

#include <cmath>

int bitrateKbps(const StreamProfile& profile, double quality)
{
    return static_cast<int>(std::lround(profile.kbpsPerQuality * quality));
}

std::string encoderDescription(const StreamProfile& profile, int kbps)
{
    // One thread per encoder: several cameras share two processors, and
    // zerolatency's sliced threads would only add hand-overs for frames this small.
    return "x264enc name=encoder tune=zerolatency speed-preset=ultrafast threads=1 key-int-max="
        + std::to_string(profile.fps) + " bitrate=" + std::to_string(kbps);
}

EncoderSettings::EncoderSettings()
{
    for (auto& quality : quality_)
        quality.store(DefaultQuality);
}

int EncoderSettings::bitrateKbps(std::size_t profile) const
{
    return ::bitrateKbps(StreamProfiles[profile], quality(profile));
}

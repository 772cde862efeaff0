#pragma once
#include "ImagingValues.h"
#include "PtzMotion.h"
#include "SceneMotion.h"
#include "StreamProfile.h"

#include <optional>
#include <string>

// What the ONVIF services and the stream of one camera share.
struct Camera {
    explicit Camera(int index, std::optional<SceneMotion::Schedule> motionSchedule = std::nullopt)
        : index(index), name("Camera " + std::to_string(index + 1)), motion(motionSchedule)
    {
    }

    const int index; // from 0
    const std::string name;
    PtzMotion ptz;
    EncoderSettings encoders;
    CameraImaging imaging;
    SceneMotion motion;

    // "/camera1/main": the path of a profile's stream on the RTSP server.
    std::string streamPath(const StreamProfile& profile) const
    {
        return "/camera" + std::to_string(index + 1) + "/" + profile.token;
    }
};

// The index in StreamProfiles of the profile with this token.
inline std::optional<std::size_t> profileIndex(const std::string& token)
{
    for (std::size_t i = 0; i < StreamProfiles.size(); ++i)
        if (token == StreamProfiles[i].token)
            return i;
    return std::nullopt;
}

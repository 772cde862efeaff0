#pragma once
#include "ImagingValues.h"
#include "PtzMotion.h"
#include "Scene.h"
#include "SceneMotion.h"
#include "StreamProfile.h"
#include "faults/CameraFaults.h"

#include <optional>
#include <string>

// What the ONVIF services and the stream of one camera share.
struct Camera {
    explicit Camera(int index, std::optional<SceneMotion::Schedule> motionSchedule = std::nullopt,
                    const StreamSetup& streams = StreamSetup::standard())
        : index(index), name("Camera " + std::to_string(index + 1)), streams(streams), encoders(streams),
          scene(index), motion(motionSchedule)
    {
    }

    const int index; // from 0
    const std::string name;
    const StreamSetup& streams; // the run's, shared by every camera
    PtzMotion ptz;
    EncoderSettings encoders;
    SharedScene scene;
    CameraImaging imaging;
    SceneMotion motion;
    CameraFaults faults;

    // "/camera1/main": the path of a profile's stream on the RTSP server.
    std::string streamPath(const StreamProfile& profile) const
    {
        return "/camera" + std::to_string(index + 1) + "/" + profile.token;
    }
};

#pragma once
#include "CameraFaults.h"
#include "ImagingValues.h"
#include "PtzMotion.h"
#include "Scene.h"
#include "SceneMotion.h"
#include "StreamProfile.h"

#include <optional>
#include <string>

// Where a process's cameras stand in their site: the number of its first
// camera, and the site's name (empty: none given).
struct CameraNumbering {
    int first = 1;
    std::string site;
};

// What the ONVIF services and the stream of one camera share.
struct Camera {
    explicit Camera(int index, std::optional<SceneMotion::Schedule> motionSchedule = std::nullopt,
                    const StreamSetup& streams = StreamSetup::standard(), const CameraNumbering& numbering = {})
        : index(index), number(numbering.first + index),
          name((numbering.site.empty() ? "" : numbering.site + " ") + "Camera " + std::to_string(number)),
          streams(streams), encoders(streams), scene(number - 1), motion(motionSchedule)
    {
    }

    const int index;  // in this process, from 0
    const int number; // in the site, from 1: what the camera's identity follows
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
        return "/camera" + std::to_string(number) + "/" + profile.token;
    }
};

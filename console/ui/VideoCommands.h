#pragma once
#include <functional>
#include <string>

class DeviceCommandEnvelope;
class Dialogs;
class JobMessenger;
class PlayerBinding;

// The picture values the console sends a device as one set: the four bars,
// the compression level (1 to 5) and the rotation entry (-1 for typed text).
struct VideoValues {
    int contrast = 0;
    int hue = 0;
    int brightness = 0;
    int saturation = 0;
    int compression = 5;
    int rotation = 0;
};

// The device's picture commands, for the window's bars and for orvane-run
// alike; no widgets.
class VideoCommands {
public:
    VideoCommands(DeviceCommandEnvelope& envelope, JobMessenger& messenger, PlayerBinding& player, Dialogs& dialogs)
        : envelope_(envelope), messenger_(messenger), player_(player), dialogs_(dialogs)
    {
    }

    // Sends the whole set ("SetVideo", then "SetQuality"), the values read
    // afresh for each (the tester may move a bar while the first reply is
    // shown). Once both are accepted, `accepted` runs and the values go to
    // the local player. Nothing without a current camera; false when
    // nothing was sent or a reply refused.
    bool apply(const std::function<VideoValues()>& read, const std::function<void()>& accepted = {});
    // "QueryQuality" for a camera of that type; what the device reported is
    // shown in a box, not applied.
    void queryQuality(const std::string& cameraType);

private:
    void showQueriedQuality();

    DeviceCommandEnvelope& envelope_;
    JobMessenger& messenger_;
    PlayerBinding& player_;
    Dialogs& dialogs_;
};

#pragma once
#include <mutex>

// A camera's imaging settings on ONVIF's usual 0 to 100 scale, 50 the
// neutral picture. Set through the imaging service, read by the picture for
// every frame; safe to use from any thread.
struct ImagingValues {
    double brightness = 50;
    double contrast = 50;
    double saturation = 50;
    double sharpness = 50;
};

class CameraImaging {
public:
    ImagingValues get() const
    {
        const std::lock_guard lock(guard_);
        return values_;
    }
    void set(const ImagingValues& values)
    {
        const std::lock_guard lock(guard_);
        values_ = values;
    }

private:
    mutable std::mutex guard_;
    ImagingValues values_;
};

#pragma once
#include "OnvifTypes.h"

#include <memory>
#include <string>

class OnvifClient;
struct DeviceContext;

// The camera head's position as the camera itself tells it over ONVIF
// (GetStatus of its first profile with PTZ), for the position expectations:
// a client of its own, apart from the player's, made for the camera the
// steps added and kept while that camera stays.
class HeadPosition {
public:
    HeadPosition();
    ~HeadPosition();

    // Where the head of the device's camera points now. Throws the client's
    // failure, or Failure for a camera without PTZ.
    OnvifPtzPosition of(const DeviceContext& device);

private:
    std::unique_ptr<OnvifClient> client_;
    std::string camera_; // host, port and account of the camera asked
    std::string profile_;
};

// Whether a position's value meets what is expected of it: "N" within 0.01
// of N, "<N" below N, ">N" above N.
bool meets(double value, const std::string& expected);

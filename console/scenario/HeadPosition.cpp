/*
 * Asks a camera over ONVIF where its head points, and checks a number against a written
 * expectation. of() keeps one client and the first profile with PTZ, and makes both anew when
 * host, port or account differ from the last call; meets() needs no camera.
 */
#include "HeadPosition.h"

#include "DeviceCommand.h"
#include "Failure.h"
#include "NumericConversion.h"
#include "OnvifClient.h"

#include <cmath>
#include <cstdlib>

HeadPosition::HeadPosition() = default;
HeadPosition::~HeadPosition() = default;

OnvifPtzPosition HeadPosition::of(const DeviceContext& device)
{
    const std::string camera = device.NetworkIP + ":" + device.NetworkPort + ":" + device.DeviceAccount;
    if (!client_ || camera != camera_) {
        // The old client goes first and the new one is stored only after its whole setup has
        // worked, so a failure on the way makes the next call start over.
        client_.reset();
        auto client = std::make_unique<OnvifClient>(
            OnvifCamera{device.NetworkIP, toInt32(device.NetworkPort), device.DeviceAccount, device.DevicePassword});
        client->synchronizeClock();
        client->services();
        profile_.clear();
        for (const OnvifProfile& profile : client->profiles())
            if (profile.hasPtz) {
                profile_ = profile.token;
                break;
            }
        if (profile_.empty())
            throw Failure("the camera at " + device.NetworkIP + ":" + device.NetworkPort + " has no PTZ profile");
        client_ = std::move(client);
        camera_ = camera;
    }
    return client_->ptzPosition(profile_);
}

bool meets(double value, const std::string& expected)
{
    const char way = expected.empty() ? '=' : expected.front();
    const double bound = std::strtod(expected.c_str() + (way == '<' || way == '>' ? 1 : 0), nullptr);
    if (way == '<')
        return value < bound;
    if (way == '>')
        return value > bound;
    // The tolerance takes up rounding: 10.005 meets "10", 10.02 does not.
    return std::fabs(value - bound) <= 0.01;
}

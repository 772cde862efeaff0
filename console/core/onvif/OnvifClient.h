#pragma once
#include "OnvifFailure.h"
#include "OnvifTypes.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class HttpCancel;

namespace onvif {
class Answer;
class SoapEnvelope;
enum class Service;
} // namespace onvif

// Finds and steers one camera over ONVIF (Profile S): SOAP 1.2 POSTs through
// the HTTP module, every request but the clock's signed with a UsernameToken
// (PasswordDigest). Calls block; the player makes them off its window thread,
// one at a time.
// Each failure is an OnvifFailure naming the operation, the camera's host and
// port and the cause, never the password, a nonce or a digest.
//
// Requests go to the camera's host and port as given, at the paths of its
// service addresses: cameras behind address translation report addresses
// the bench cannot reach, and the bench talks to no host it was not given.
// Until services() has run, the usual paths are used.
class OnvifClient {
public:
    // Each call's time-out when no deadline is set.
    static constexpr std::chrono::seconds DefaultTimeout{10};

    explicit OnvifClient(OnvifCamera camera);

    // Every later call must end by this time; a call that would run past it
    // fails as timed out.
    void setDeadline(std::chrono::steady_clock::time_point deadline);
    // Ends a call under way on another thread at once, and fails every later
    // call, as cancelled: for a camera that is going away. Any thread.
    void cancel();
    // Told of every exchange, failed ones included.
    void setObserver(std::function<void(const OnvifExchange&)> observer);

    // GetSystemDateAndTime, without credentials: the camera's clock offset,
    // which later tokens' created times carry.
    void synchronizeClock();
    std::chrono::milliseconds clockOffset() const { return clockOffset_; }
    // GetServices, or GetCapabilities where the camera refuses GetServices.
    OnvifServices services();
    std::vector<OnvifProfile> profiles();
    // GetStreamUri: RTP-Unicast over RTSP.
    std::string streamUri(const std::string& profileToken);
    OnvifEncoderConfiguration encoderConfiguration(const std::string& encoderToken);
    // SetVideoEncoderConfiguration: the configuration as read, with this quality.
    void setEncoderQuality(const OnvifEncoderConfiguration& configuration, double quality);

    // Whether the profile's PTZ node moves by translations in the generic
    // pan-tilt space (GetProfiles, then GetNodes); false for a profile without PTZ.
    bool supportsRelativeMove(const std::string& profileToken);
    // Translations and speed in the generic spaces: pan, tilt and zoom -1..1, speed 0..1.
    void relativeMove(const std::string& profileToken, double pan, double tilt, double zoom, double speed);
    // Velocities -1..1 until stopped or `timeout` has passed.
    void continuousMove(const std::string& profileToken, double pan, double tilt, double zoom,
                        std::chrono::milliseconds timeout);
    void stop(const std::string& profileToken);
    void gotoHome(const std::string& profileToken);
    std::vector<std::string> presetTours(const std::string& profileToken);
    void operatePresetTour(const std::string& profileToken, const std::string& tourToken, bool start);

private:
    // Sends the request (signed unless it is the clock's) and hands the answer
    // to `read`; any failure is told to the observer and thrown with the
    // operation, host and port.
    template <typename Read>
    auto exchange(onvif::SoapEnvelope& request, Read read, bool withCredentials = true);
    // An operation that answers with nothing but its response element.
    void command(onvif::SoapEnvelope& request);
    int timeoutSeconds() const;
    // "ONVIF GetProfiles at 192.0.2.1:80 failed: "
    std::string failed(const std::string& operation) const;
    const std::string& path(onvif::Service service) const;

    OnvifCamera camera_;
    std::optional<std::chrono::steady_clock::time_point> deadline_;
    std::function<void(const OnvifExchange&)> observer_;
    // Shared by the client's copies, so a copy handed to a worker thread
    // is cancelled with the original.
    std::shared_ptr<HttpCancel> cancel_;
    std::chrono::milliseconds clockOffset_{0};
    std::string devicePath_ = "/onvif/device_service";
    std::string mediaPath_ = "/onvif/media_service";
    std::string ptzPath_ = "/onvif/ptz_service";
};

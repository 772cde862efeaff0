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

// Finds and steers one camera over ONVIF (Profile S) and reads its events:
// SOAP POSTs through the HTTP module, every request but the clock's signed
// with a UsernameToken (PasswordDigest), HTTP Digest answered when the
// camera challenges. Calls block; the player makes them off its window
// thread.
// Each failure is an OnvifFailure naming the operation, the camera's host and
// port and the cause, never the password, a nonce or a digest.
//
// Requests go to the camera's host and port as given, at the paths of its
// service addresses: cameras behind address translation report addresses
// the bench cannot reach, and the bench talks to no host it was not given.
// Until services() has run, the usual paths are used.
//
// What the client learns of the camera (service paths, which media service,
// SOAP 1.1 or 1.2, the clock offset) is kept per camera and shared by the
// client's copies, which may call from several threads at once; each copy
// keeps its own deadline and observer. The HTTP Digest challenge and its
// nonce count are shared by the copies of one thread only (withOwnCancel()
// starts its own), so each thread's nonce counts reach the camera in order.
class OnvifClient {
public:
    // Each call's time-out when no deadline is set.
    static constexpr std::chrono::seconds DefaultTimeout{10};
    // How much longer than the time it gives the camera a PullMessages may
    // wait for its answer.
    static constexpr std::chrono::seconds PullMargin{5};

    // Where the clock offset comes from.
    enum class ClockSource {
        None,     // not read: 0
        Camera,   // GetSystemDateAndTime
        HttpDate, // the Date header of an answer, when the camera's clock could not be read or a token was too old
    };

    explicit OnvifClient(OnvifCamera camera);

    // A copy that cancels on its own: cancel() on it leaves this client and
    // its other copies working, and the other way round. For a loop on
    // another thread that is ended apart (the events); it answers HTTP
    // Digest with a challenge and nonce count of its own.
    OnvifClient withOwnCancel() const;

    // Every later call must end by this time; a call that would run past it
    // fails as timed out. Set before each question, it gives each its own.
    void setDeadline(std::chrono::steady_clock::time_point deadline);
    // Later calls take DefaultTimeout each (a PullMessages its own time).
    void clearDeadline();
    // Ends a call under way on another thread at once, and fails every later
    // call, as cancelled: for a camera that is going away. Any thread. The
    // client's copies are cancelled with it, but not those of withOwnCancel().
    void cancel();
    // What cancel() ends: for a connection of the caller's own, on this
    // client's thread, that must end with its calls.
    HttpCancel* cancelToken() const { return cancel_.get(); }
    // Told of every exchange, failed ones and those asked again included,
    // and of what the client assumed where the camera did not say (the clock).
    void setObserver(std::function<void(const OnvifExchange&)> observer);

    // GetSystemDateAndTime, without a token: the camera's clock offset,
    // which later tokens' created times carry. A camera that refuses it,
    // asks credentials the client cannot give, or tells no UTC time still
    // has an offset: from its answer's HTTP Date, else 0; the observer hears
    // which. Fails only when the camera cannot be reached or does not answer.
    void synchronizeClock();
    std::chrono::milliseconds clockOffset() const;
    ClockSource clockSource() const;
    // GetServices, or GetCapabilities where the camera refuses GetServices.
    // A camera that lists only the second media service is steered through
    // it from then on.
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
    // GetStatus: where the head points now.
    OnvifPtzPosition ptzPosition(const std::string& profileToken);
    std::vector<std::string> presetTours(const std::string& profileToken);
    void operatePresetTour(const std::string& profileToken, const std::string& tourToken, bool start);

    // Events, through a PullPoint subscription. Requests to the event
    // service and the subscription carry WS-Addressing's To, Action and
    // MessageID, and the subscription's reference parameters.
    // Fails with NoService when services() found no event service.
    OnvifSubscription createPullPointSubscription(std::chrono::seconds initialTermination);
    // Waits up to `timeout` on the camera for at most `messageLimit`
    // messages; the HTTP exchange may take PullMargin longer (a deadline
    // still bounds it).
    OnvifPull pullMessages(const OnvifSubscription& subscription, std::chrono::seconds timeout, int messageLimit);
    OnvifTermination renew(const OnvifSubscription& subscription, std::chrono::seconds termination);
    void unsubscribe(const OnvifSubscription& subscription);

private:
    struct Session;
    struct Digest;
    struct Round;
    struct Sending;
    struct Call {
        bool credentials;                            // signed with a token
        std::optional<std::chrono::seconds> timeout; // the call's own, instead of DefaultTimeout
    };

    // Sends the request (signed unless the call says otherwise) and hands the
    // answer to `read`; any failure is told to the observer and thrown with
    // the operation, host and port.
    template <typename Read>
    auto exchange(const onvif::SoapEnvelope& request, Read read, const Call& call = Call{true, std::nullopt});
    // The HTTP request of one round trip, written into `round`'s record.
    Sending prepare(const onvif::SoapEnvelope& request, const Call& call, Round& round) const;
    // The round trips of one call up to an answer to read: a Digest
    // challenge answered, SOAP 1.1 for a camera that refuses 1.2, a token
    // refused as too old made again on the camera's clock from its Date.
    void converse(const onvif::SoapEnvelope& request, const Call& call, Round& round,
                  std::optional<onvif::Answer>& answer);
    Round newRound(const std::string& operation) const;
    void tell(Round& round, const std::string& outcome) const;
    // An operation that answers with nothing but its response element.
    void command(const onvif::SoapEnvelope& request);
    int timeoutSeconds(const std::optional<std::chrono::seconds>& own) const;
    // "ONVIF GetProfiles at 192.0.2.1:80 failed: "
    std::string failed(const std::string& operation) const;
    onvif::Service mediaService() const;

    OnvifCamera camera_;
    std::optional<std::chrono::steady_clock::time_point> deadline_;
    std::function<void(const OnvifExchange&)> observer_;
    // Shared by the client's copies, so a copy handed to a worker thread
    // is cancelled with the original.
    std::shared_ptr<HttpCancel> cancel_;
    std::shared_ptr<Session> session_;
    std::shared_ptr<Digest> digest_;
    // The clock offset the Date header of the latest answer tells, if it had one.
    std::optional<std::chrono::milliseconds> dateOffset_;
};

#pragma once
#include "Failure.h"

#include <string>

// A failed ONVIF call. Its text names the operation, the camera's host and
// port and the cause; the cause's kind lets a caller act on it (ask for
// another password, try again later, try another operation), and the
// operation and the cause's words (detail) let it word the failure its own
// way: "the camera did not answer GetPresetTours: no answer within 5 s".
class OnvifFailure : public Failure {
public:
    enum class Cause {
        Unreachable,      // refused, unreachable, or the connection broke while sending
        TimedOut,         // no answer within the time left
        NotAuthorised,    // the camera refused the credentials
        UnsupportedLogin, // the camera asks for a login the client does not send (HTTP Basic, another scheme)
        Fault,            // any other SOAP fault
        HttpStatus,       // an HTTP error status without a SOAP fault
        Malformed,        // no SOAP envelope, or something missing
        TooLarge,         // an answer past the client's limit, refused as it came
        NoSuchProfile,
        NoStreamAddress,
        NoService,        // the camera offers no such service (events)
        Cancelled,        // the camera is going away: the call was ended (cancel())
    };

    // A cause alone, before the client names the operation and the camera.
    OnvifFailure(Cause cause, const std::string& detail) : Failure(detail), cause_(cause), detail_(detail) {}
    OnvifFailure(Cause cause, const std::string& text, std::string operation, std::string detail)
        : Failure(text), cause_(cause), operation_(std::move(operation)), detail_(std::move(detail))
    {
    }

    Cause cause() const { return cause_; }
    // "GetPresetTours"; empty for a cause alone.
    const std::string& operation() const { return operation_; }
    // The cause in words, without the operation and the camera: "no answer within 5 s (timed out)".
    const std::string& detail() const { return detail_; }

private:
    Cause cause_;
    std::string operation_;
    std::string detail_;
};

#pragma once
#include "Failure.h"

// A failed ONVIF call. Its text names the operation, the camera's host and
// port and the cause; the cause's kind lets a caller act on it (ask for
// another password, try again later, try another operation).
class OnvifFailure : public Failure {
public:
    enum class Cause {
        Unreachable,     // refused, unreachable, or the connection broke while sending
        TimedOut,        // no answer within the time left
        NotAuthorised,   // the camera refused the credentials
        Fault,           // any other SOAP fault
        HttpStatus,      // an HTTP error status without a SOAP fault
        Malformed,       // no SOAP envelope, something missing, or too large
        NoSuchProfile,
        NoStreamAddress,
        Cancelled,       // the camera is going away: the call was ended (cancel())
    };

    OnvifFailure(Cause cause, const std::string& text) : Failure(text), cause_(cause) {}
    Cause cause() const { return cause_; }

private:
    Cause cause_;
};

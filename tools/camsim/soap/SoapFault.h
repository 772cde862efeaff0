#pragma once
#include <stdexcept>
#include <string>
#include <vector>

// A SOAP 1.2 fault as ONVIF devices send it: the code (env:Sender for the
// client's fault, env:Receiver for the device's), ONVIF subcodes from the
// outermost in, a reason, and the HTTP status it travels with.
struct SoapFault : std::runtime_error {
    SoapFault(int httpStatus, std::string code, std::vector<std::string> subcodes, const std::string& reason)
        : std::runtime_error(reason), httpStatus(httpStatus), code(std::move(code)), subcodes(std::move(subcodes))
    {
    }

    int httpStatus;
    std::string code;
    std::vector<std::string> subcodes;
};

namespace faults {

SoapFault notAuthorized();
SoapFault actionNotSupported(const std::string& operation);
SoapFault notWellFormed(const std::string& reason);
// A request of a SOAP version the camera does not speak.
SoapFault versionMismatch();
// An argument the device cannot take: env:Sender, ter:InvalidArgVal and the
// detail subcode (ter:NoProfile, ter:InvalidPosition, ...).
SoapFault invalidArgument(const std::string& detail, const std::string& reason);
// A request the device understood but will not carry out now.
SoapFault actionFailed(const std::string& detail, const std::string& reason);

} // namespace faults

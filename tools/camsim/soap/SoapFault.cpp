/*
 * Builds SOAP faults, each from a status number, a fault code, a list of subcodes and a reason
 * text, so that callers supply only what varies.
 */
#include "SoapFault.h"

namespace faults {

SoapFault notAuthorized()
{
    // The reason text is the one cameras send; clients look for it.
    return {400, "env:Sender", {"ter:NotAuthorized"}, "Sender not authorized"};
}

SoapFault actionNotSupported(const std::string& operation)
{
    return {500, "env:Receiver", {"ter:ActionNotSupported"}, "Optional action not implemented: " + operation};
}

SoapFault notWellFormed(const std::string& reason)
{
    return {400, "env:Sender", {"ter:WellFormed"}, "Not a well-formed SOAP request: " + reason};
}

SoapFault versionMismatch()
{
    return {500, "env:VersionMismatch", {}, "The camera speaks SOAP 1.1 only"};
}

// `detail` goes in unchanged as the second subcode, under the general one, so the caller has to
// include any namespace prefix it needs.
SoapFault invalidArgument(const std::string& detail, const std::string& reason)
{
    return {400, "env:Sender", {"ter:InvalidArgVal", detail}, reason};
}

SoapFault actionFailed(const std::string& detail, const std::string& reason)
{
    return {500, "env:Receiver", {"ter:Action", detail}, reason};
}

} // namespace faults

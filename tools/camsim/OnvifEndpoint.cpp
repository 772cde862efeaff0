/*
 * Takes an ONVIF request from its path to a finished reply: choose the service, parse the
 * envelope, check the credentials, run the operation, then log the outcome. Faults thrown in any
 * of these steps after the path is matched are caught in one place and become the reply. The log
 * entry is filled in along the way, so a failed call is logged with whatever was known by then.
 */
#include "OnvifEndpoint.h"

#include "Camera.h"
#include "SoapFault.h"
#include "SoapRequest.h"
#include "SoapResponse.h"

OnvifEndpoint::OnvifEndpoint(Camera& camera, int rtspPort, const OnvifSettings& settings, CamsimLog& log)
    : camera_(camera), device_(camera), media_(camera, rtspPort), ptz_(camera),
      security_(settings.account, settings.password), refuseCredentials_(settings.refuseCredentials),
      malformedSoap_(settings.malformedSoap), log_(log)
{
}

// An unknown path returns early, before the log is written.
OnvifAnswer OnvifEndpoint::answer(const std::string& path, std::string_view body, const OnvifContext& context)
{
    OnvifService* service = nullptr;
    CamsimLog::OnvifCall call{camera_.index + 1, "", "", "", false, 200, ""};
    if (path == DeviceServicePath)
        service = &device_, call.service = "device";
    else if (path == MediaServicePath)
        service = &media_, call.service = "media";
    else if (path == PtzServicePath)
        service = &ptz_, call.service = "ptz";
    else
        return {404, ""};

    OnvifAnswer answer{200, ""};
    try {
        const SoapRequest request = readSoapRequest(body);
        call.operation = request.operationName;
        // Read before the credentials are checked, so the log also names the user of a refused
        // call. Only the presence of a password is recorded, not its text.
        const pugi::xml_node token = child(child(request.header, "Security"), "UsernameToken");
        call.user = text(child(token, "Username"));
        call.passwordGiven = static_cast<bool>(child(token, "Password"));
        // The clock is open to all: a client needs it to write a valid token.
        if (request.operationName != "GetSystemDateAndTime") {
            // Refuses right credentials as well as wrong ones, without looking at them.
            if (refuseCredentials_)
                throw faults::notAuthorized();
            security_.check(request.header);
        }
        SoapResponse response;
        if (!service->answer(request.operationName, request.operation, response.body(), context))
            throw faults::actionNotSupported(request.operationName);
        answer.body = response.text();
    } catch (const SoapFault& fault) {
        answer = {fault.httpStatus, SoapResponse(fault).text()};
        // The last subcode is the most specific: an unknown capability category is logged as
        // ter:NoSuchService, not as ter:ActionNotSupported.
        call.fault = fault.subcodes.empty() ? fault.code : fault.subcodes.back();
    }
    call.status = answer.status;
    log_.write(call);
    // Done after logging, so the log keeps the status of the real answer; the HTTP status also
    // stays as it was.
    if (malformedSoap_)
        answer.body.resize(answer.body.size() / 2); // cut inside an element: no longer well-formed
    return answer;
}

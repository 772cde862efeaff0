#pragma once
#include "UsernameToken.h"

#include <pugixml.hpp>

#include <string>
#include <string_view>

namespace onvif {

// The camera's services the client talks to. Events covers the event
// service and the subscriptions it hands out.
enum class Service { Device, Media, Media2, Ptz, Events };

enum class SoapVersion { Soap12, Soap11 };

// "http://www.onvif.org/ver10/media/wsdl": where the service's operations live.
const char* serviceNamespace(Service service);

// A SOAP request to one of the camera's services: one operation, written
// into an envelope anew at each sending, in the SOAP version and with the
// token of that moment. The envelope declares the namespaces the requests
// use: s, tds, trt, tr2, tptz, tt, tev, wsnt, wsa.
class SoapEnvelope {
public:
    // The Body holds the one element `operation` ("GetProfiles") in the
    // service's namespace; its action is the operation's name in that
    // namespace.
    SoapEnvelope(Service service, std::string_view operation);
    // An operation of its own prefix and action, as the event service's are:
    // ("wsnt:Renew", "http://docs.oasis-open.org/wsn/bw-2/SubscriptionManager/RenewRequest").
    SoapEnvelope(Service service, std::string_view qualifiedName, std::string action);

    const std::string& operationName() const { return operationName_; }
    Service service() const { return service_; }
    // What SOAP 1.2 carries in the Content-Type and SOAP 1.1 in SOAPAction.
    const std::string& action() const { return action_; }
    pugi::xml_node operation() const { return operation_; }

    // Sends the request to `address` with WS-Addressing's headers (To,
    // Action, a fresh MessageID) and the reference parameters (XML elements)
    // the address came with, as event services want them.
    void addressTo(std::string address, std::string referenceParameters = {});
    // The address given to addressTo; empty when the request goes to its service.
    const std::string& address() const { return address_; }

    // The envelope, with the WS-Security header carrying `token` of `account`
    // when a token is given.
    std::string text(SoapVersion version, const std::string& account = {},
                     const UsernameToken* token = nullptr) const;

private:
    Service service_;
    std::string operationName_;
    std::string action_;
    std::string address_;
    std::string referenceParameters_;
    pugi::xml_document body_;
    pugi::xml_node operation_;
};

// Appends the element `name` with `text` (when any) and returns it.
pugi::xml_node appendElement(pugi::xml_node parent, const char* name, std::string_view text = {});

// The encoder configuration `xml` (as the answer readers keep it) appended
// to `parent` as `name` ("trt:Configuration") with its Quality set to
// `quality`, all else as the camera wrote it. Throws Failure when `xml` is
// no configuration with a Quality.
void appendConfiguration(pugi::xml_node parent, const char* name, const std::string& xml, double quality);

} // namespace onvif

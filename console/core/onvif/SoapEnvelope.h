#pragma once
#include "UsernameToken.h"

#include <pugixml.hpp>

#include <string>
#include <string_view>

namespace onvif {

enum class Service { Device, Media, Ptz };

// "http://www.onvif.org/ver10/media/wsdl": where the service's operations live.
const char* serviceNamespace(Service service);

// A SOAP 1.2 request to one of the camera's services, with the namespaces
// the requests use declared on the Envelope: s, tds, trt, tptz, tt.
class SoapEnvelope {
public:
    // The Body holds the one element `operation` ("GetProfiles") in the
    // service's namespace.
    SoapEnvelope(Service service, std::string_view operation);

    const std::string& operationName() const { return operationName_; }
    Service service() const { return service_; }
    // The action cameras expect in the Content-Type: the operation's name in
    // its service's namespace.
    std::string action() const;
    pugi::xml_node operation() const { return operation_; }

    // The WS-Security header with the account and the token's digest.
    void addUsernameToken(const std::string& account, const UsernameToken& token);
    std::string text() const;

private:
    Service service_;
    std::string operationName_;
    pugi::xml_document document_;
    pugi::xml_node header_;
    pugi::xml_node operation_;
};

// Appends the element `name` with `text` (when any) and returns it.
pugi::xml_node appendElement(pugi::xml_node parent, const char* name, std::string_view text = {});

// The encoder configuration `xml` (as readEncoderConfiguration keeps it)
// appended to `parent` as trt:Configuration with its Quality set to
// `quality`, all else as the camera wrote it. Throws Failure when `xml` is
// no configuration with a Quality.
void appendConfiguration(pugi::xml_node parent, const std::string& xml, double quality);

} // namespace onvif

#pragma once
#include "SoapRequest.h"

#include <pugixml.hpp>

#include <string>
#include <string_view>

struct SoapFault;

// A SOAP envelope being answered, in the version the request came in, with
// the namespaces of every service declared once on the Envelope: env, tds,
// trt, tr2, tptz, timg, tev, wsnt, wsa, wstop, tns1, tt, ter, xs.
class SoapResponse {
public:
    explicit SoapResponse(SoapVersion version = SoapVersion::Soap12);
    SoapResponse(const SoapFault& fault, SoapVersion version = SoapVersion::Soap12);

    pugi::xml_node body() const { return body_; }
    std::string text() const;
    // "application/soap+xml" for 1.2, "text/xml" for 1.1.
    static const char* contentType(SoapVersion version);
    // A fault travels with 400 or 500 in 1.2 (the client's or the camera's
    // fault), always with 500 in 1.1.
    static int faultStatus(const SoapFault& fault, SoapVersion version);

private:
    pugi::xml_document document_;
    pugi::xml_node body_;
};

// A document as one line of UTF-8 XML, as it goes on the wire.
std::string xmlText(const pugi::xml_document& document);
// Appends the element `name` with `text` (when any) and returns it.
pugi::xml_node append(pugi::xml_node parent, const char* name, std::string_view text = {});
// xs:duration in seconds, as "PT2S" or "PT0.5S".
std::string formatDuration(double seconds);

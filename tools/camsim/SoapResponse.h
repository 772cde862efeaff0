#pragma once
#include <pugixml.hpp>

#include <string>
#include <string_view>

struct SoapFault;

// A SOAP 1.2 envelope being answered, with the namespaces of the device,
// media and PTZ services declared once on the Envelope: env, tds, trt, tptz,
// tt, ter.
class SoapResponse {
public:
    SoapResponse();
    explicit SoapResponse(const SoapFault& fault);

    pugi::xml_node body() const { return body_; }
    std::string text() const;

private:
    pugi::xml_document document_;
    pugi::xml_node body_;
};

// Appends the element `name` with `text` (when any) and returns it.
pugi::xml_node append(pugi::xml_node parent, const char* name, std::string_view text = {});
// xs:duration in seconds, as "PT2S" or "PT0.5S".
std::string formatDuration(double seconds);

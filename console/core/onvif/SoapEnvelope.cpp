/*
 * Builds the XML of SOAP requests. An envelope object keeps one operation element, which callers
 * fill through its node handle, and text() copies that element into a new document each time, so
 * one request can be sent again in another SOAP version or with another token. The header gets a
 * security token when one is passed and the WS-Addressing elements once an address has been set.
 * The remaining functions append single elements and send a camera's encoder configuration back
 * with a changed quality.
 */
#include "SoapEnvelope.h"

#include "Failure.h"
#include "NumberText.h"
#include "RandomBytes.h"
#include "XmlNames.h"
#include "XmlText.h"


namespace onvif {

namespace {

struct Prefix {
    const char* prefix;
    const char* space;
};

// Every namespace a request may use, declared on each envelope.
constexpr Prefix Prefixes[] = {
    {"tds", "http://www.onvif.org/ver10/device/wsdl"},
    {"trt", "http://www.onvif.org/ver10/media/wsdl"},
    {"tr2", "http://www.onvif.org/ver20/media/wsdl"},
    {"tptz", "http://www.onvif.org/ver20/ptz/wsdl"},
    {"tev", "http://www.onvif.org/ver10/events/wsdl"},
    {"tt", "http://www.onvif.org/ver10/schema"},
    {"wsnt", "http://docs.oasis-open.org/wsn/b-2"},
    {"wsa", "http://www.w3.org/2005/08/addressing"},
};

// Picks by position, so the first five entries of Prefixes must keep their order; entries after
// them are only declared, not looked up.
const Prefix& prefixOf(Service service)
{
    switch (service) {
    case Service::Device: return Prefixes[0];
    case Service::Media: return Prefixes[1];
    case Service::Media2: return Prefixes[2];
    case Service::Ptz: return Prefixes[3];
    case Service::Events: break;
    }
    return Prefixes[4];
}

// The security namespaces are declared on the Security element itself, so a request without a
// token does not carry them.
constexpr const char* Security =
    "http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-wssecurity-secext-1.0.xsd";
constexpr const char* SecurityUtility =
    "http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-wssecurity-utility-1.0.xsd";
constexpr const char* DigestType =
    "http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-username-token-profile-1.0#PasswordDigest";
constexpr const char* Base64Encoding =
    "http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-soap-message-security-1.0#Base64Binary";

// "urn:uuid:…", a random (version 4) UUID.
std::string messageId()
{
    std::string digits = randomHex(16);
    digits[12] = '4';                   // the version
    // The character's code picks one of the four digits a variant may have: '7' is 55, 55 % 4 is
    // 3, which gives 'b'.
    digits[16] = "89ab"[digits[16] % 4]; // the variant
    return "urn:uuid:" + digits.substr(0, 8) + "-" + digits.substr(8, 4) + "-" + digits.substr(12, 4) + "-"
        + digits.substr(16, 4) + "-" + digits.substr(20);
}

// The digest was made over this same nonce and created time, and the camera repeats the
// calculation from them, so all three must come from one token.
void addUsernameToken(pugi::xml_node header, const std::string& account, const UsernameToken& token)
{
    pugi::xml_node security = header.append_child("wsse:Security");
    security.append_attribute("s:mustUnderstand") = "1";
    security.append_attribute("xmlns:wsse") = Security;
    security.append_attribute("xmlns:wsu") = SecurityUtility;
    pugi::xml_node usernameToken = security.append_child("wsse:UsernameToken");
    appendElement(usernameToken, "wsse:Username", account);
    appendElement(usernameToken, "wsse:Password", token.digest).append_attribute("Type") = DigestType;
    appendElement(usernameToken, "wsse:Nonce", token.nonce).append_attribute("EncodingType") = Base64Encoding;
    appendElement(usernameToken, "wsu:Created", token.created);
}

} // namespace

const char* serviceNamespace(Service service)
{
    return prefixOf(service).space;
}

SoapEnvelope::SoapEnvelope(Service service, std::string_view operation)
    : SoapEnvelope(service, std::string(prefixOf(service).prefix) + ":" + std::string(operation),
                   std::string(serviceNamespace(service)) + "/" + std::string(operation))
{
}

SoapEnvelope::SoapEnvelope(Service service, std::string_view qualifiedName, std::string action)
    : service_(service), operationName_(withoutPrefix(qualifiedName)), action_(std::move(action))
{
    // The handle points into body_, so whatever a caller appends to operation() is part of the
    // next text().
    operation_ = body_.append_child(std::string(qualifiedName).c_str());
}

void SoapEnvelope::addressTo(std::string address, std::string referenceParameters)
{
    address_ = std::move(address);
    referenceParameters_ = std::move(referenceParameters);
}

std::string SoapEnvelope::text(SoapVersion version, const std::string& account, const UsernameToken* token) const
{
    pugi::xml_document document;
    pugi::xml_node envelope = document.append_child("s:Envelope");
    // The envelope's namespace is what tells the camera the SOAP version; everything below is the
    // same for both.
    envelope.append_attribute("xmlns:s") = version == SoapVersion::Soap12 ? "http://www.w3.org/2003/05/soap-envelope"
                                                                          : "http://schemas.xmlsoap.org/soap/envelope/";
    for (const Prefix& each : Prefixes)
        envelope.append_attribute(("xmlns:" + std::string(each.prefix)).c_str()) = each.space;
    pugi::xml_node header = envelope.append_child("s:Header");
    if (token)
        addUsernameToken(header, account, *token);
    // An empty address means addressTo() was not used, and the request goes out without any
    // WS-Addressing header.
    if (!address_.empty()) {
        appendElement(header, "wsa:Action", action_).append_attribute("s:mustUnderstand") = "1";
        appendElement(header, "wsa:MessageID", messageId());
        appendElement(header, "wsa:To", address_).append_attribute("s:mustUnderstand") = "1";
        pugi::xml_document parameters;
        // Parsed as a fragment, because there may be several elements side by side with no root,
        // or none at all.
        parameters.load_buffer(referenceParameters_.data(), referenceParameters_.size(),
                               pugi::parse_default | pugi::parse_fragment);
        // Text between the elements is passed over. Each copy is marked as WS-Addressing asks of
        // reference parameters echoed in a header.
        for (const pugi::xml_node& parameter : parameters.children())
            if (parameter.type() == pugi::node_element)
                header.append_copy(parameter).append_attribute("wsa:IsReferenceParameter") = "true";
    }
    envelope.append_child("s:Body").append_copy(operation_);
    return printXml(envelope, XmlDeclaration);
}

pugi::xml_node appendElement(pugi::xml_node parent, const char* name, std::string_view text)
{
    pugi::xml_node node = parent.append_child(name);
    // Without text the element stays empty instead of getting an empty text node.
    if (!text.empty())
        node.text().set(std::string(text).c_str());
    return node;
}

void appendConfiguration(pugi::xml_node parent, const char* name, const std::string& xml, double quality)
{
    pugi::xml_document given;
    given.load_buffer(xml.data(), xml.size());
    const pugi::xml_node qualityNode = child(given.document_element(), "Quality");
    // Checked before parent is touched, so a refused configuration leaves the request as it was.
    if (!qualityNode)
        throw Failure("The encoder configuration to change is not one read from the camera");
    qualityNode.text().set(shortestText(quality).c_str());
    pugi::xml_node configuration = parent.append_copy(given.document_element());
    configuration.set_name(name);
    // The request's own prefix is the media namespace the element belongs to.
    const std::string prefix(std::string_view(name).substr(0, std::string_view(name).find(':')));
    // For "trt:Configuration" this drops the camera's own xmlns:trt, which could bind the prefix
    // to something else; the envelope's declaration then applies to the renamed element.
    configuration.remove_attribute(("xmlns:" + prefix).c_str());
}

} // namespace onvif

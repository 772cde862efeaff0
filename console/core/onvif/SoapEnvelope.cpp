#include "SoapEnvelope.h"

#include "Failure.h"
#include "XmlNames.h"
#include "XmlText.h"
#include "NumberText.h"


namespace onvif {

namespace {

// The prefix the requests give the service's namespace.
const char* prefix(Service service)
{
    switch (service) {
    case Service::Device: return "tds";
    case Service::Media: return "trt";
    case Service::Ptz: break;
    }
    return "tptz";
}

constexpr const char* Security =
    "http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-wssecurity-secext-1.0.xsd";
constexpr const char* SecurityUtility =
    "http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-wssecurity-utility-1.0.xsd";
constexpr const char* DigestType =
    "http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-username-token-profile-1.0#PasswordDigest";
constexpr const char* Base64Encoding =
    "http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-soap-message-security-1.0#Base64Binary";

} // namespace

const char* serviceNamespace(Service service)
{
    switch (service) {
    case Service::Device: return "http://www.onvif.org/ver10/device/wsdl";
    case Service::Media: return "http://www.onvif.org/ver10/media/wsdl";
    case Service::Ptz: break;
    }
    return "http://www.onvif.org/ver20/ptz/wsdl";
}

SoapEnvelope::SoapEnvelope(Service service, std::string_view operation)
    : service_(service), operationName_(operation)
{
    pugi::xml_node envelope = document_.append_child("s:Envelope");
    envelope.append_attribute("xmlns:s") = "http://www.w3.org/2003/05/soap-envelope";
    for (const Service each : {Service::Device, Service::Media, Service::Ptz})
        envelope.append_attribute(("xmlns:" + std::string(prefix(each))).c_str()) = serviceNamespace(each);
    envelope.append_attribute("xmlns:tt") = "http://www.onvif.org/ver10/schema";
    header_ = envelope.append_child("s:Header");
    operation_ = envelope.append_child("s:Body").append_child(
        (std::string(prefix(service)) + ":" + operationName_).c_str());
}

std::string SoapEnvelope::action() const
{
    return std::string(serviceNamespace(service_)) + "/" + operationName_;
}

void SoapEnvelope::addUsernameToken(const std::string& account, const UsernameToken& token)
{
    pugi::xml_node security = header_.append_child("wsse:Security");
    security.append_attribute("s:mustUnderstand") = "1";
    security.append_attribute("xmlns:wsse") = Security;
    security.append_attribute("xmlns:wsu") = SecurityUtility;
    pugi::xml_node usernameToken = security.append_child("wsse:UsernameToken");
    appendElement(usernameToken, "wsse:Username", account);
    appendElement(usernameToken, "wsse:Password", token.digest).append_attribute("Type") = DigestType;
    appendElement(usernameToken, "wsse:Nonce", token.nonce).append_attribute("EncodingType") = Base64Encoding;
    appendElement(usernameToken, "wsu:Created", token.created);
}

std::string SoapEnvelope::text() const
{
    return printXml(document_.document_element(), XmlDeclaration);
}

pugi::xml_node appendElement(pugi::xml_node parent, const char* name, std::string_view text)
{
    pugi::xml_node node = parent.append_child(name);
    if (!text.empty())
        node.text().set(std::string(text).c_str());
    return node;
}

void appendConfiguration(pugi::xml_node parent, const std::string& xml, double quality)
{
    pugi::xml_document given;
    given.load_buffer(xml.data(), xml.size());
    const pugi::xml_node qualityNode = child(given.document_element(), "Quality");
    if (!qualityNode)
        throw Failure("The encoder configuration to change is not one read from the camera");
    qualityNode.text().set(shortestText(quality).c_str());
    pugi::xml_node configuration = parent.append_copy(given.document_element());
    configuration.set_name("trt:Configuration");
    // The request's own trt is the media namespace the element belongs to.
    configuration.remove_attribute("xmlns:trt");
}

} // namespace onvif

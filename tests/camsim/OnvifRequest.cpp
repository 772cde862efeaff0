#include "OnvifRequest.h"

#include "UtcText.h"

#include <glib.h>
#include <httplib.h>

#include <chrono>
#include <ctime>
#include <random>

namespace {

std::string base64(const std::string& bytes)
{
    gchar* encoded = g_base64_encode(reinterpret_cast<const guchar*>(bytes.data()), bytes.size());
    std::string text = encoded;
    g_free(encoded);
    return text;
}

std::string sha1(const std::string& bytes)
{
    GChecksum* checksum = g_checksum_new(G_CHECKSUM_SHA1);
    g_checksum_update(checksum, reinterpret_cast<const guchar*>(bytes.data()), static_cast<gssize>(bytes.size()));
    guint8 digest[20];
    gsize size = sizeof digest;
    g_checksum_get_digest(checksum, digest, &size);
    g_checksum_free(checksum);
    return std::string(reinterpret_cast<const char*>(digest), size);
}

void findFirst(const pugi::xml_node& node, const std::string& localName, pugi::xml_node& found)
{
    for (const pugi::xml_node& child : node.children()) {
        if (found)
            return;
        const std::string name = child.name();
        const auto colon = name.find(':');
        if (child.type() == pugi::node_element
            && (colon == std::string::npos ? name : name.substr(colon + 1)) == localName) {
            found = child;
            return;
        }
        findFirst(child, localName, found);
    }
}

} // namespace

pugi::xml_node SoapReply::find(const std::string& localName) const
{
    pugi::xml_node found;
    if (document)
        findFirst(*document, localName, found);
    return found;
}

std::string SoapReply::faultSubcode() const
{
    pugi::xml_node code = find("Code");
    std::string innermost;
    while (code) {
        pugi::xml_node subcode;
        for (const pugi::xml_node& child : code.children())
            if (std::string(child.name()).ends_with("Subcode"))
                subcode = child;
        if (!subcode)
            break;
        for (const pugi::xml_node& child : subcode.children())
            if (std::string(child.name()).ends_with("Value"))
                innermost = child.child_value();
        code = subcode;
    }
    return innermost;
}

std::string securityHeader(const Credentials& credentials)
{
    if (credentials.kind == Credentials::Kind::None)
        return "";
    static std::mt19937_64 random{std::random_device{}()};
    std::string nonceBytes(16, '\0');
    for (char& c : nonceBytes)
        c = static_cast<char>(random());
    const std::string nonce = credentials.nonce.value_or(base64(nonceBytes));
    const std::string created = credentials.created.value_or(utcSecondsText(std::chrono::system_clock::now()));
    const bool digest = credentials.kind == Credentials::Kind::Digest;
    std::string password = credentials.password;
    if (digest) {
        gsize size = 0;
        guchar* raw = g_base64_decode(nonce.c_str(), &size);
        password = base64(sha1(std::string(reinterpret_cast<const char*>(raw), size) + created + password));
        g_free(raw);
    }
    const std::string type = credentials.passwordType.value_or(
        std::string("http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-username-token-profile-1.0#")
        + (digest ? "PasswordDigest" : "PasswordText"));
    std::string token = "<wsse:UsernameToken><wsse:Username>" + credentials.user
        + "</wsse:Username><wsse:Password Type=\"" + type + "\">" + password + "</wsse:Password>";
    if (digest)
        token += "<wsse:Nonce EncodingType=\"http://docs.oasis-open.org/wss/2004/01/"
                 "oasis-200401-wss-soap-message-security-1.0#Base64Binary\">"
            + nonce + "</wsse:Nonce>";
    if (digest && !created.empty())
        token += "<wsu:Created>" + created + "</wsu:Created>";
    return "<wsse:Security s:mustUnderstand=\"1\" "
           "xmlns:wsse=\"http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-wssecurity-secext-1.0.xsd\" "
           "xmlns:wsu=\"http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-wssecurity-utility-1.0.xsd\">"
        + token + "</wsse:UsernameToken></wsse:Security>";
}

std::string envelope(const std::string& header, const std::string& body)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
           "<s:Envelope xmlns:s=\"http://www.w3.org/2003/05/soap-envelope\" "
           "xmlns:tds=\"http://www.onvif.org/ver10/device/wsdl\" xmlns:trt=\"http://www.onvif.org/ver10/media/wsdl\" "
           "xmlns:tptz=\"http://www.onvif.org/ver20/ptz/wsdl\" xmlns:tt=\"http://www.onvif.org/ver10/schema\">"
           "<s:Header>"
        + header + "</s:Header><s:Body>" + body + "</s:Body></s:Envelope>";
}

SoapReply postSoap(int port, const std::string& path, const std::string& body, const std::string& host)
{
    httplib::Client client(host, port);
    client.set_connection_timeout(10);
    client.set_read_timeout(30);
    SoapReply reply;
    const auto result = client.Post(path.c_str(), body, "application/soap+xml; charset=utf-8");
    if (!result)
        return reply;
    reply.status = result->status;
    reply.body = result->body;
    reply.document = std::make_shared<pugi::xml_document>();
    reply.wellFormed = static_cast<bool>(reply.document->load_string(reply.body.c_str()));
    return reply;
}

SoapReply onvifCall(int port, const std::string& path, const std::string& operation, const Credentials& credentials)
{
    return postSoap(port, path, envelope(securityHeader(credentials), operation));
}

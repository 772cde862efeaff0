/*
 * Builds ONVIF requests by hand, sends them over HTTP and turns each answer into a SoapReply that
 * tests can query. onvifCall runs the usual path: securityHeader makes the token, envelope wraps
 * it with the operation, and postSoap fills an HttpCall for httpCall to send. httpCall stores
 * header names in lower case, and headerValues relies on that to look them up. withDigest takes a
 * second path: it sends once, picks a challenge from a 401, computes the answer and sends again.
 * No connection or login is kept between calls; only the nonce generator lives on.
 */
#include "OnvifRequest.h"

#include "UtcText.h"

#include <glib.h>
#include <httplib.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <random>

namespace {

std::string base64(const std::string& bytes)
{
    // GLib allocates the text, so it is copied into a string and then released with g_free. The
    // length is passed because the bytes may include zeros.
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
    // Returns the 20 raw bytes, not hex, because the token's digest is the Base64 of exactly
    // these.
    return std::string(reinterpret_cast<const char*>(digest), size);
}

// Walks depth first in document order and compares names without their prefix, so "tt:Uri" and
// "Uri" both match "Uri". The result travels through `found`, which must be empty at the start.
void findFirst(const pugi::xml_node& node, const std::string& localName, pugi::xml_node& found)
{
    for (const pugi::xml_node& child : node.children()) {
        // Ends the loops of the outer levels once a deeper call has filled `found`; without it a
        // later match would replace the first.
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
    // There is no document when the request got no answer; the empty node returned then reads as
    // empty text.
    if (document)
        findFirst(*document, localName, found);
    return found;
}

std::string SoapReply::header(const std::string& name) const
{
    const auto values = headerValues(name);
    return values.empty() ? std::string() : values.front();
}

std::vector<std::string> SoapReply::headerValues(const std::string& name) const
{
    // The stored names are lower case already, so only the asked name needs folding.
    std::string lower = name;
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::vector<std::string> values;
    for (auto [at, end] = headers.equal_range(lower); at != end; ++at)
        values.push_back(at->second);
    return values;
}

std::string SoapReply::faultSubcode() const
{
    // SOAP 1.1 has no nested codes, so the text of its faultcode is the answer.
    if (const pugi::xml_node code11 = find("faultcode"))
        return code11.child_value();
    pugi::xml_node code = find("Code");
    std::string innermost;
    // Goes one Subcode deeper per round and keeps the last Value seen. With Code holding s:Sender
    // and its Subcode holding ter:NotAuthorized, the first round stores ter:NotAuthorized, the
    // second finds no further Subcode and stops. The outer s:Sender is never stored, so a fault
    // without a Subcode gives an empty string.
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
    // One generator per thread: shared, two threads could draw the same nonce.
    static thread_local std::mt19937_64 random{std::random_device{}()};
    std::string nonceBytes(16, '\0');
    // Each draw has 64 bits, of which the low eight are kept.
    for (char& c : nonceBytes)
        c = static_cast<char>(random());
    // A nonce set by the test is used as it is, which lets a test send the same one twice.
    const std::string nonce = credentials.nonce.value_or(base64(nonceBytes));
    const std::string created = credentials.created.value_or(utcSecondsText(std::chrono::system_clock::now()));
    const bool digest = credentials.kind == Credentials::Kind::Digest;
    std::string password = credentials.password;
    // The password becomes Base64(SHA-1(nonce + created + password)). The nonce is decoded first
    // because the digest covers its raw bytes, while the token carries the Base64 text. `created`
    // must be the same text here and in the element below, or the digest no longer matches.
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
    // An empty `created` added nothing to the digest above, so leaving the element out keeps the
    // two in step. A plain text token carries neither nonce nor time.
    if (digest && !created.empty())
        token += "<wsu:Created>" + created + "</wsu:Created>";
    return "<wsse:Security s:mustUnderstand=\"1\" "
           "xmlns:wsse=\"http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-wssecurity-secext-1.0.xsd\" "
           "xmlns:wsu=\"http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-wssecurity-utility-1.0.xsd\">"
        + token + "</wsse:UsernameToken></wsse:Security>";
}

// Both parts are inserted as raw XML without escaping. The prefixes declared here are the ones
// operations may use in their text.
std::string envelope(const std::string& header, const std::string& body)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
           "<s:Envelope xmlns:s=\"http://www.w3.org/2003/05/soap-envelope\" "
           "xmlns:tds=\"http://www.onvif.org/ver10/device/wsdl\" xmlns:trt=\"http://www.onvif.org/ver10/media/wsdl\" "
           "xmlns:tptz=\"http://www.onvif.org/ver20/ptz/wsdl\" xmlns:tt=\"http://www.onvif.org/ver10/schema\" "
           "xmlns:tr2=\"http://www.onvif.org/ver20/media/wsdl\" xmlns:timg=\"http://www.onvif.org/ver20/imaging/wsdl\" "
           "xmlns:tev=\"http://www.onvif.org/ver10/events/wsdl\" xmlns:wsnt=\"http://docs.oasis-open.org/wsn/b-2\">"
           "<s:Header>"
        + header + "</s:Header><s:Body>" + body + "</s:Body></s:Envelope>";
}

SoapReply httpCall(int port, const HttpCall& call)
{
    httplib::Client client(call.host, port);
    client.set_connection_timeout(10);
    client.set_read_timeout(30);
    httplib::Headers headers;
    if (!call.authorization.empty())
        headers.emplace("Authorization", call.authorization);
    SoapReply reply;
    const auto result = call.method == "GET" ? client.Get(call.path, headers)
                                             : client.Post(call.path, headers, call.body, call.contentType);
    // Without an HTTP answer the reply keeps its defaults: status 0, no document and not well
    // formed.
    if (!result)
        return reply;
    reply.status = result->status;
    reply.body = result->body;
    // Names are folded for lookup, and the multimap keeps repeated headers apart, such as one
    // WWW-Authenticate per algorithm.
    for (const auto& [name, value] : result->headers) {
        std::string lower = name;
        for (char& c : lower)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        reply.headers.emplace(lower, value);
    }
    reply.document = std::make_shared<pugi::xml_document>();
    // The document stays in place even when parsing fails, so `wellFormed` must be asked before
    // trusting that the whole answer was read.
    reply.wellFormed = static_cast<bool>(reply.document->load_string(reply.body.c_str()));
    return reply;
}

SoapReply postSoap(int port, const std::string& path, const std::string& body, const std::string& host)
{
    HttpCall call;
    call.path = path;
    call.body = body;
    call.host = host;
    return httpCall(port, call);
}

namespace {

// name="value" and name=token pairs of a challenge.
std::map<std::string, std::string> challengeParameters(const std::string& challenge)
{
    std::map<std::string, std::string> parameters;
    // Starts behind the scheme word. From `Digest realm="a, b", algorithm=MD5` it takes realm up
    // to its closing quote, so the comma inside does not split it, then algorithm up to the next
    // comma or the end. At the end `at` becomes npos, which stops the loop.
    std::size_t at = challenge.find(' ');
    while (at != std::string::npos && at < challenge.size()) {
        at = challenge.find_first_not_of(" ,", at);
        if (at == std::string::npos)
            break;
        const auto equals = challenge.find('=', at);
        if (equals == std::string::npos)
            break;
        const std::string name = challenge.substr(at, equals - at);
        std::string value;
        if (challenge[equals + 1] == '"') {
            const auto close = challenge.find('"', equals + 2);
            value = challenge.substr(equals + 2, close - equals - 2);
            at = close + 1;
        } else {
            const auto end = challenge.find(',', equals + 1);
            value = challenge.substr(equals + 1, end == std::string::npos ? std::string::npos : end - equals - 1);
            at = end;
        }
        parameters[name] = value;
    }
    return parameters;
}

std::string hexHash(const std::string& algorithm, const std::string& text)
{
    gchar* hex = g_compute_checksum_for_string(algorithm == "SHA-256" ? G_CHECKSUM_SHA256 : G_CHECKSUM_MD5,
                                               text.c_str(), static_cast<gssize>(text.size()));
    std::string out = hex;
    g_free(hex);
    return out;
}

} // namespace

std::string digestAuthorization(const std::string& challenge, const std::string& method, const std::string& uri,
                                const DigestAnswer& answer)
{
    auto parameters = challengeParameters(challenge);
    // A challenge that names no algorithm means MD5, the default of HTTP Digest.
    const std::string algorithm = parameters["algorithm"].empty() ? "MD5" : parameters["algorithm"];
    if (!answer.algorithm.empty() && answer.algorithm != algorithm)
        return "";
    // Eight hex digits and the closing zero, so 1 becomes "00000001". This text must be identical
    // in the hash and in nc.
    char count[9];
    std::snprintf(count, sizeof count, "%08x", answer.count);
    const std::string ha1 = hexHash(algorithm, answer.user + ":" + parameters["realm"] + ":" + answer.password);
    const std::string ha2 = hexHash(algorithm, method + ":" + uri);
    // Hashes HA1:nonce:nc:cnonce:auth:HA2. The word auth is fixed both here and in the header's
    // qop, so the two must change together.
    const std::string response =
        hexHash(algorithm, ha1 + ":" + parameters["nonce"] + ":" + count + ":" + answer.cnonce + ":auth:" + ha2);
    return "Digest username=\"" + answer.user + "\", realm=\"" + parameters["realm"] + "\", nonce=\""
        + parameters["nonce"] + "\", uri=\"" + uri + "\", algorithm=" + algorithm + ", qop=auth, nc=" + count
        + ", cnonce=\"" + answer.cnonce + "\", response=\"" + response + "\"";
}

std::string challengeFor(const SoapReply& reply, const std::string& algorithm)
{
    // Looks for the plain text algorithm=NAME, without quotes around the name; the challenges are
    // tried in the order they came.
    for (const std::string& challenge : reply.headerValues("WWW-Authenticate"))
        if (algorithm.empty() || challenge.find("algorithm=" + algorithm) != std::string::npos)
            return challenge;
    return "";
}

SoapReply withDigest(int port, HttpCall call, const DigestAnswer& answer)
{
    SoapReply first = httpCall(port, call);
    if (first.status != 401)
        return first;
    // `call` is a copy, so the login never reaches the caller's request. The signed uri is the
    // path sent. If the wanted algorithm is SHA-256 and no challenge offers it, the authorization
    // stays empty and the request goes out again without a login.
    call.authorization = digestAuthorization(challengeFor(first, answer.algorithm), call.method, call.path, answer);
    return httpCall(port, call);
}

std::string envelope11(const std::string& header, const std::string& body)
{
    std::string text = envelope(header, body);
    const std::string soap12 = "http://www.w3.org/2003/05/soap-envelope";
    // Replaces only the first occurrence, which is the declaration of the s prefix and comes
    // before the header and body, so their contents stay as given.
    text.replace(text.find(soap12), soap12.size(), "http://schemas.xmlsoap.org/soap/envelope/");
    return text;
}

SoapReply onvifCall(int port, const std::string& path, const std::string& operation, const Credentials& credentials)
{
    return postSoap(port, path, envelope(securityHeader(credentials), operation));
}

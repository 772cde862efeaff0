#pragma once
#include <pugixml.hpp>

#include <cstdint>
#include <map>
#include <memory>
#include <vector>
#include <optional>
#include <string>

// The UsernameToken a test request carries. Each field left unset takes the
// right value: a fresh random nonce, the time now, the digest of these.
struct Credentials {
    enum class Kind { Digest, Text, None };
    Kind kind = Kind::Digest;
    std::string user = "root";
    std::string password = "wren";
    std::optional<std::string> nonce;   // Base64 text as sent
    std::optional<std::string> created; // as sent; "" leaves the element out
    std::optional<std::string> passwordType; // the Type attribute, when not the usual one

    static Credentials none()
    {
        Credentials credentials;
        credentials.kind = Kind::None;
        return credentials;
    }
    static Credentials text(std::string password = "wren")
    {
        Credentials credentials;
        credentials.kind = Kind::Text;
        credentials.password = std::move(password);
        return credentials;
    }
};

// One answer of a camera, its XML read when it is XML.
struct SoapReply {
    int status = 0;
    std::string body;
    std::multimap<std::string, std::string> headers; // names in lower case
    std::shared_ptr<pugi::xml_document> document;
    bool wellFormed = false;

    // The first element anywhere in the answer with this local name.
    pugi::xml_node find(const std::string& localName) const;
    std::string text(const std::string& localName) const { return find(localName).child_value(); }
    // The innermost subcode of a fault ("ter:NotAuthorized"); empty when no
    // fault. A SOAP 1.1 fault's faultcode.
    std::string faultSubcode() const;
    // The first value of a header (any case); empty when absent.
    std::string header(const std::string& name) const;
    // Every value of a header, in order.
    std::vector<std::string> headerValues(const std::string& name) const;
};

// A UsernameToken header, built here from the credentials (the digest with
// GLib's SHA-1, independently of camsim's own check).
std::string securityHeader(const Credentials& credentials);
std::string envelope(const std::string& header, const std::string& body);
// The same in SOAP 1.1's envelope namespace.
std::string envelope11(const std::string& header, const std::string& body);

// POSTs `body` as it is to http://127.0.0.1:port/path.
SoapReply postSoap(int port, const std::string& path, const std::string& body,
                   const std::string& host = "127.0.0.1");

// One HTTP request to a camera, as it is.
struct HttpCall {
    std::string method = "POST";
    std::string path;
    std::string body;
    std::string contentType = "application/soap+xml; charset=utf-8";
    std::string authorization;
    std::string host = "127.0.0.1";
};
SoapReply httpCall(int port, const HttpCall& call);

// An HTTP Digest login answering a challenge, written here with GLib's
// checksums independently of camsim's own check.
struct DigestAnswer {
    std::string user = "root";
    std::string password = "wren";
    std::string algorithm{}; // empty: the first the camera offers
    std::uint32_t count = 1;
    std::string cnonce = "0a4f113b";
};
// The Authorization header answering `challenge` (a WWW-Authenticate value)
// for `method` and `uri`; empty when the challenge offers no such algorithm.
std::string digestAuthorization(const std::string& challenge, const std::string& method, const std::string& uri,
                                const DigestAnswer& answer = {});
// The WWW-Authenticate value of a reply for this algorithm (empty: the first).
std::string challengeFor(const SoapReply& reply, const std::string& algorithm = "");
// The request, and when challenged, once more with a Digest login.
SoapReply withDigest(int port, HttpCall call, const DigestAnswer& answer = {});
// One ONVIF call: `operation` (the Body's XML) in an envelope with the credentials.
SoapReply onvifCall(int port, const std::string& path, const std::string& operation,
                    const Credentials& credentials = {});

inline const std::string DeviceService = "/onvif/device_service";
inline const std::string MediaService = "/onvif/media_service";
inline const std::string PtzService = "/onvif/ptz_service";
inline const std::string Media2Service = "/onvif/media2_service";
inline const std::string ImagingService = "/onvif/imaging_service";
inline const std::string EventService = "/onvif/events_service";

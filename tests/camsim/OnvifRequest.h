#pragma once
#include <pugixml.hpp>

#include <memory>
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
    std::shared_ptr<pugi::xml_document> document;
    bool wellFormed = false;

    // The first element anywhere in the answer with this local name.
    pugi::xml_node find(const std::string& localName) const;
    std::string text(const std::string& localName) const { return find(localName).child_value(); }
    // The innermost subcode of a fault ("ter:NotAuthorized"); empty when no fault.
    std::string faultSubcode() const;
};

// A UsernameToken header, built here from the credentials (the digest with
// GLib's SHA-1, independently of camsim's own check).
std::string securityHeader(const Credentials& credentials);
std::string envelope(const std::string& header, const std::string& body);

// POSTs `body` as it is to http://127.0.0.1:port/path.
SoapReply postSoap(int port, const std::string& path, const std::string& body,
                   const std::string& host = "127.0.0.1");
// One ONVIF call: `operation` (the Body's XML) in an envelope with the credentials.
SoapReply onvifCall(int port, const std::string& path, const std::string& operation,
                    const Credentials& credentials = {});

inline const std::string DeviceService = "/onvif/device_service";
inline const std::string MediaService = "/onvif/media_service";
inline const std::string PtzService = "/onvif/ptz_service";

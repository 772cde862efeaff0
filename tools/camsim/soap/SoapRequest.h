#pragma once
#include <pugixml.hpp>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

enum class SoapVersion { Soap11, Soap12 };

inline constexpr const char* Soap11Namespace = "http://schemas.xmlsoap.org/soap/envelope/";
inline constexpr const char* Soap12Namespace = "http://www.w3.org/2003/05/soap-envelope";

// One SOAP request as read from an HTTP body. Elements are found by local
// name: clients write any namespace prefix, or none.
struct SoapRequest {
    SoapVersion version = SoapVersion::Soap12; // by the Envelope's namespace
    pugi::xml_document document;
    pugi::xml_node header;    // empty when the envelope has none
    pugi::xml_node operation; // the one element in the Body
    std::string operationName;
};

// Throws SoapFault (ter:WellFormed) when `text` is not an envelope holding a
// Body with exactly one element. A document type declaration is refused.
SoapRequest readSoapRequest(std::string_view text);

std::string_view localName(const pugi::xml_node& node);
// The namespace the element's prefix (or the default namespace) stands for
// where it is; empty when none is declared.
std::string namespaceUri(const pugi::xml_node& node);
// The first child element (or attribute) with this local name; empty when none.
pugi::xml_node child(const pugi::xml_node& parent, std::string_view name);
pugi::xml_attribute attribute(const pugi::xml_node& node, std::string_view name);
// The text of the element, without surrounding blanks.
std::string text(const pugi::xml_node& node);

// Strict readers of XML Schema values: nullopt for anything malformed.
std::optional<double> parseNumber(std::string_view text);
std::optional<bool> parseBoolean(std::string_view text);
// xs:duration without years or months ("PT10S", "PT1.5S", "P0DT1M").
std::optional<std::chrono::milliseconds> parseDuration(std::string_view text);
// xs:dateTime ("2024-02-29T23:59:58.123Z", a zone offset, or none for UTC).
std::optional<std::chrono::system_clock::time_point> parseDateTime(std::string_view text);

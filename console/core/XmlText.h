#pragma once
#include <pugixml.hpp>

#include <string>

// The declaration that starts every message of the job protocol.
inline constexpr const char* XmlDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";

// `node` as text after `prefix`: raw (no indentation, no added line ends) and
// an empty element written as a start and an end tag, as the job protocol's
// messages are.
std::string printXml(const pugi::xml_node& node, std::string prefix = {});

#pragma once
#include <pugixml.hpp>

#include <string>
#include <string_view>

// Reading a camera's XML by local names: cameras write every namespace
// prefix, or none under a default namespace.
namespace onvif {

// "NotAuthorized" of "ter:NotAuthorized".
std::string_view withoutPrefix(std::string_view name);
std::string_view localName(const pugi::xml_node& node);
bool named(const pugi::xml_node& node, std::string_view name);
// The first child element with this local name; empty when none.
pugi::xml_node child(const pugi::xml_node& parent, std::string_view name);
// The value of the attribute with this local name; empty when none.
std::string attribute(const pugi::xml_node& node, std::string_view name);
// The element's text without surrounding blanks.
std::string text(const pugi::xml_node& node);

} // namespace onvif

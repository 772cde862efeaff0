#pragma once
#include <pugixml.hpp>

#include <initializer_list>
#include <string>
#include <string_view>

// What the answer readers share: finding elements, wording what a camera
// wrote, failing as malformed.
namespace onvif::parts {

[[noreturn]] void malformed(const std::string& what);

// The element at the end of `path` below `parent`, or none.
pugi::xml_node descendant(pugi::xml_node parent, std::initializer_list<std::string_view> path);
// The child of that local name; fails as malformed when there is none.
pugi::xml_node required(const pugi::xml_node& parent, std::string_view name);
// The element's token attribute; fails as malformed when it has none.
std::string requiredToken(const pugi::xml_node& node);

// A camera's own words, short enough for a failure text and cut between characters.
std::string cameraText(std::string_view text);
std::string quoted(std::string_view text);

// The element with every namespace declaration it relies on, so it reads
// the same outside its answer.
std::string standalone(const pugi::xml_node& element);

} // namespace onvif::parts

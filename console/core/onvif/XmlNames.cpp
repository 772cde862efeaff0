/*
 * Looks up XML elements and attributes by the part of their name after the colon, so the prefix a
 * camera picks does not matter.
 */
#include "XmlNames.h"

#include "Trimmed.h"

namespace onvif {

std::string_view withoutPrefix(std::string_view name)
{
    const auto colon = name.find(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

std::string_view localName(const pugi::xml_node& node)
{
    return withoutPrefix(node.name());
}

bool named(const pugi::xml_node& node, std::string_view name)
{
    // Text and comment nodes are ruled out by type, whatever name is asked for.
    return node.type() == pugi::node_element && localName(node) == name;
}

pugi::xml_node child(const pugi::xml_node& parent, std::string_view name)
{
    for (const pugi::xml_node& node : parent.children())
        if (named(node, name))
            return node;
    // A null node, which pugixml reads as empty, so lookups can be chained without a check.
    return {};
}

std::string attribute(const pugi::xml_node& node, std::string_view name)
{
    for (const pugi::xml_attribute& found : node.attributes())
        if (withoutPrefix(found.name()) == name)
            return found.value();
    return {};
}

std::string text(const pugi::xml_node& node)
{
    return std::string(trimmed(node.child_value(), XmlBlanks));
}

} // namespace onvif
